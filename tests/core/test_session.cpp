#include "challengesession.h"
#include "fixtures.h"
#include "loopbackserver.h"
#include "manualclock.h"

#include <QSignalSpy>
#include <QtTest>

Q_DECLARE_METATYPE(ReplyReading)
Q_DECLARE_METATYPE(SendResult)

namespace {

const QByteArray Prefix(4, '\xFF');
const QByteArray ChallengeRequest = Prefix + "challenge rcon";

QByteArray ChallengeReply(const QByteArray &number)
{
    return Prefix + "challenge rcon " + number + "\n" + '\0';
}

// A session opened on the server, its challenge answered with the number given (none: unanswered).
bool OpenOn(ChallengeSession &session, LoopbackServer &server, const QByteArray &number = {},
            const QByteArray &password = {})
{
    if (session.Open(QStringLiteral("127.0.0.1"), server.Port(), password) != RemoteSession::OpenResult::Opened)
        return false;
    if (server.Receive() != ChallengeRequest)
        return false;
    if (!number.isEmpty()) {
        QSignalSpy arrived(session.findChild<DatagramEndpoint *>(), &DatagramEndpoint::DataArrival);
        server.Reply(ChallengeReply(number));
        if (!QTest::qWaitFor([&] { return !arrived.isEmpty() && session.State().ChallengeNumber == number; }))
            return false;
    }
    return true;
}

// Every reading of the replies, as a test's data.
void Readings()
{
    QTest::addColumn<ReplyReading>("reading");
    QTest::newRow("the text as it comes") << ReplyReading::Streamed;
    QTest::newRow("whole replies") << ReplyReading::Whole;
}

// Waits until the session's endpoint has taken in this many datagrams since the spy began, then
// lets the quiet pass that ends a reply nothing else ends.
bool ArrivedAndEnded(QSignalSpy &arrived, int count, ManualClock &clock)
{
    if (!QTest::qWaitFor([&] { return arrived.size() >= count; }))
        return false;
    clock.Advance(ReplyAssembler::QuietGapMs);
    return true;
}

} // namespace

class TestSession : public QObject
{
    Q_OBJECT

private slots:
    void sendsCommandsWithTheChallengeAndPassword()
    {
        LoopbackServer server;
        ChallengeSession session(QStringLiteral("wsk"), ReplyReading::Streamed);
        QVERIFY(!session.HasOpened());
        QVERIFY(OpenOn(session, server, "77"));
        QVERIFY(session.HasOpened());
        QVERIFY(session.IsOpen());
        QCOMPARE(session.ServerName(), QStringLiteral("127.0.0.1:%1").arg(server.Port()));
        session.Send("status", "pass word");
        QCOMPARE(server.Receive(), Prefix + "rcon 77 \"pass word\" status");
    }

    // What is typed goes in the code page, byte for byte, until the server has sent text in UTF-8,
    // then in UTF-8. A character the server cannot receive is never sent as '?': nothing goes,
    // and NotSent says which.
    void sendsWhatIsTypedInTheServersEncoding_data()
    {
        QTest::addColumn<QByteArray>("serverSaid"); // a reply before the command; empty: none
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QByteArray>("sent"); // after "rcon 77 "; empty: nothing
        QTest::addColumn<QString>("why");     // NotSent's words hold this
        const QByteArray utf8Name = Prefix + "l# 1 \"" + QStringLiteral("\u017Dlu\u0165\u00E1k").toUtf8() + "\"\n";
        const QByteArray codePageName = Prefix + "l# 1 \"Caf\xE9\"\n";
        const QString vladimir = QStringLiteral("kick \"\u0412\u043B\u0430\u0434\u0438\u043C\u0438\u0440\"");
        const QByteArray vladimirUtf8 = vladimir.toUtf8();
        QTest::newRow("code page text, byte for byte")
            << QByteArray() << QStringLiteral("say \u00E9t\u00E9 \u20AC5") << QStringLiteral("p\u00E4ss")
            << QByteArray("\"p\xE4ss\" say \xE9t\xE9 \x80"
                          "5")
            << QString();
        QTest::newRow("beyond the code page, nothing in UTF-8 yet")
            << QByteArray() << vladimir << "pw" << QByteArray()
            << QStringLiteral("the command holds the character \"\u0412\" (U+0412), which 127.0.0.1:");
        QTest::newRow("a code page name is no sign of UTF-8")
            << codePageName << vladimir << "pw" << QByteArray() << QStringLiteral("\"\u0412\" (U+0412)");
        QTest::newRow("the password beyond the code page")
            << QByteArray() << "status" << QStringLiteral("\u043F\u0430\u0440\u043E\u043B\u044C") << QByteArray()
            << QStringLiteral("the password holds the character \"\u043F\" (U+043F)");
        QTest::newRow("a quote in the password")
            << QByteArray() << "status"
            << "pass \"word" << QByteArray() << "the password holds a double quote";
        QTest::newRow("after a UTF-8 name, UTF-8") << utf8Name << vladimir << QStringLiteral("\u043F\u0430")
                                                   << "\"\xD0\xBF\xD0\xB0\" " + vladimirUtf8 << QString();
        QTest::newRow("after a UTF-8 name, code page letters in UTF-8 too")
            << utf8Name << QStringLiteral("say \u00E9t\u00E9") << QStringLiteral("p\u00E4ss")
            << QByteArray("\"p\xC3\xA4ss\" say \xC3\xA9t\xC3\xA9") << QString();
        QTest::newRow("after a UTF-8 name, a quote in the password still cannot go")
            << utf8Name << "status"
            << "pass \"word" << QByteArray() << "the password holds a double quote";
        QTest::newRow("after a UTF-8 name, half a character cannot go")
            << utf8Name << "say " + QString(QChar(0xD800)) << "pw" << QByteArray() << "half of a character";
    }
    void sendsWhatIsTypedInTheServersEncoding()
    {
        QFETCH(QByteArray, serverSaid);
        QFETCH(QString, command);
        QFETCH(QString, password);
        QFETCH(QByteArray, sent);
        QFETCH(QString, why);
        LoopbackServer server;
        ChallengeSession session(QStringLiteral("wsk"), ReplyReading::Streamed);
        QSignalSpy notSent(&session, &RemoteSession::NotSent);
        QVERIFY(OpenOn(session, server, "77"));
        if (!serverSaid.isEmpty()) {
            QSignalSpy arrived(session.findChild<DatagramEndpoint *>(), &DatagramEndpoint::DataArrival);
            server.Reply(serverSaid);
            QTRY_COMPARE(arrived.size(), 1);
        }
        const SendResult result = session.Send(command, password);
        if (!sent.isEmpty()) {
            QCOMPARE(result, SendResult::Sent);
            QCOMPARE(server.Receive(), Prefix + "rcon 77 " + sent);
            QCOMPARE(notSent.size(), 0);
            return;
        }
        QCOMPARE(result, SendResult::Unsendable);
        QCOMPARE(notSent.size(), 1);
        QVERIFY2(notSent.first().first().toString().contains(why), qPrintable(notSent.first().first().toString()));
        QCOMPARE(server.Receive(300), QByteArray());
    }

    // A GoldSrc server drops a request of 512 bytes or more after the four 0xFF bytes without a
    // word; it is not sent, and NotSent says by how much, in bytes: the challenge, the password
    // and each byte of a UTF-8 character count.
    void sendsNoRequestTooLongForTheServer_data()
    {
        QTest::addColumn<bool>("utf8"); // the server has sent UTF-8
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("command");
        QTest::addColumn<int>("over"); // 0: sent
        // "rcon 77 \"pw\" " is 13 bytes.
        QTest::newRow("511 bytes go") << false << "pw" << QString(498, u'a') << 0;
        QTest::newRow("512 are dropped: 1 byte over") << false << "pw" << QString(499, u'a') << 1;
        QTest::newRow("the password counts") << false << "secret" << QString(498, u'a') << 4;
        QTest::newRow("UTF-8 counts bytes, 249 letters of two: 511") << true << "pw" << QString(249, u'\u0416') << 0;
        QTest::newRow("UTF-8 counts bytes, 250 letters of two: 2 over") << true << "pw" << QString(250, u'\u0416') << 2;
    }
    void sendsNoRequestTooLongForTheServer()
    {
        QFETCH(bool, utf8);
        QFETCH(QString, password);
        QFETCH(QString, command);
        QFETCH(int, over);
        LoopbackServer server;
        ChallengeSession session(QStringLiteral("wsk"), ReplyReading::Streamed);
        QSignalSpy notSent(&session, &RemoteSession::NotSent);
        QVERIFY(OpenOn(session, server, "77"));
        if (utf8) {
            QSignalSpy arrived(session.findChild<DatagramEndpoint *>(), &DatagramEndpoint::DataArrival);
            server.Reply(Prefix + "l" + QStringLiteral("\u017Dlu\u0165\u00E1k\n").toUtf8());
            QTRY_COMPARE(arrived.size(), 1);
        }
        const SendResult result = session.Send(command, password);
        if (over == 0) {
            QCOMPARE(result, SendResult::Sent);
            QCOMPARE(server.Receive().size(), 4 + 511);
            return;
        }
        QCOMPARE(result, SendResult::Unsendable);
        QCOMPARE(notSent.size(), 1);
        const QString words = notSent.first().first().toString();
        QVERIFY2(words.startsWith(QStringLiteral("the command is too long for this server by %1 byte").arg(over)),
                 qPrintable(words));
        QCOMPARE(server.Receive(300), QByteArray());
    }

    // A reject that says the challenge is stale brings one new challenge request, not a loop of
    // them; the command is not sent again by itself. The next command may renew once more.
    void renewsAStaleChallengeOncePerCommand_data() { Readings(); }
    void renewsAStaleChallengeOncePerCommand()
    {
        QFETCH(ReplyReading, reading);
        LoopbackServer server;
        ChallengeSession session(QStringLiteral("wsk"), reading);
        QSignalSpy renewed(&session, &RemoteSession::ChallengeRenewed);
        QSignalSpy refused(&session, &RemoteSession::Refused);
        QSignalSpy completed(&session, &RemoteSession::ReplyComplete);
        QVERIFY(OpenOn(session, server, "111"));

        session.Send("users", "pw");
        QCOMPARE(server.Receive(), Prefix + "rcon 111 \"pw\" users");
        server.Reply(Fixture("real-engines/rehlds-badchallenge-1.bin"));
        QTRY_COMPARE(renewed.size(), 1);
        QCOMPARE(renewed.first().first().toByteArray(), QByteArray("No challenge for your address."));
        QCOMPARE(server.Receive(), ChallengeRequest);
        server.Reply(Fixture("real-engines/rehlds-badchallenge-1.bin"));
        QTRY_COMPARE(refused.size(), 1);
        QCOMPARE(server.Receive(300), QByteArray());

        server.Reply(ChallengeReply("222"));
        QTRY_COMPARE(session.State().ChallengeNumber, QByteArray("222"));
        session.Send("users", "pw");
        QCOMPARE(server.Receive(), Prefix + "rcon 222 \"pw\" users");
        server.Reply(Fixture("bad-challenge.bin"));
        server.Reply(Fixture("bad-password.bin"));
        QTRY_COMPARE(renewed.size(), 2);
        QCOMPARE(renewed.last().first().toByteArray(), QByteArray("Bad challenge. Bad rcon_password."));
        QCOMPARE(server.Receive(), ChallengeRequest);
        QCOMPARE(refused.size(), 1);
        QCOMPARE(completed.size(), 0);
    }

    // Which replies refuse the password, and what is held back after them: a wrong password and a
    // ban are remembered, a stale challenge's pair and other rejects are not. Each reply answers a
    // command sent with "wrong".
    void remembersWhatTheServerRefused_data()
    {
        QTest::addColumn<ReplyReading>("reading");
        QTest::addColumn<QList<QByteArray>>("replies");
        QTest::addColumn<int>("kind"); // a ServerRefusal::Kind, or -1 for none
        QTest::addColumn<QByteArray>("words");
        QTest::addColumn<SendResult>("wrongAfter"); // what Send then does with "wrong"
        QTest::addColumn<SendResult>("rightAfter"); // and with "right"
        const auto kind = [](ServerRefusal::Kind k) { return static_cast<int>(k); };
        const QByteArray ban = Fixture("real-engines/2027-01/rehlds-banned-after-wrong-polls/001.bin");
        struct Row {
            const char *name;
            QList<QByteArray> replies;
            int kind;
            QByteArray words;
            SendResult wrongAfter, rightAfter;
        };
        const Row rows[] = {
            {"Bad rcon_password. (real capture)",
             {Fixture("real-engines/2027-01/rehlds-wrong-password/001.bin")},
             kind(ServerRefusal::Kind::Password),
             "Bad rcon_password.",
             SendResult::PasswordRefused,
             SendResult::Sent},
            {"no password set on the server",
             {Prefix + "lBad rcon_password.\nNo password set for this server.\n" + QByteArray(2, '\0')},
             kind(ServerRefusal::Kind::Password),
             "Bad rcon_password. No password set for this server.",
             SendResult::PasswordRefused,
             SendResult::Sent},
            {"a ban (real capture)",
             {ban},
             kind(ServerRefusal::Kind::Ban),
             "You have been banned from this server.",
             SendResult::Banned,
             SendResult::Banned},
            {"a stale challenge with its Bad rcon_password.",
             {Fixture("bad-challenge.bin"), Fixture("bad-password.bin")},
             -1,
             {},
             SendResult::Sent,
             SendResult::Sent},
            {"no challenge for the address (real capture)",
             {Fixture("real-engines/2027-01/rehlds-no-challenge-after-restart/001.bin")},
             -1,
             {},
             SendResult::Sent,
             SendResult::Sent},
            {"another reject",
             {Prefix + "9Server is busy.\n" + '\0'},
             kind(ServerRefusal::Kind::Other),
             "Server is busy.",
             SendResult::Sent,
             SendResult::Sent},
            {"a reply", {Fixture("real-engines/rehlds-echo-hello-1.bin")}, -1, {}, SendResult::Sent, SendResult::Sent},
        };
        for (ReplyReading reading : {ReplyReading::Streamed, ReplyReading::Whole}) {
            for (const Row &row : rows) {
                QTest::addRow("%s, %s", row.name, reading == ReplyReading::Streamed ? "streamed" : "whole")
                    << reading << row.replies << row.kind << row.words << row.wrongAfter << row.rightAfter;
            }
        }
    }
    void remembersWhatTheServerRefused()
    {
        QFETCH(ReplyReading, reading);
        QFETCH(QList<QByteArray>, replies);
        QFETCH(int, kind);
        QFETCH(QByteArray, words);
        QFETCH(SendResult, wrongAfter);
        QFETCH(SendResult, rightAfter);
        ManualClock clock;
        LoopbackServer server;
        ChallengeSession session(QStringLiteral("wsk"), reading);
        QSignalSpy refused(&session, &RemoteSession::Refused);
        QSignalSpy renewed(&session, &RemoteSession::ChallengeRenewed);
        QSignalSpy completed(&session, &RemoteSession::ReplyComplete);
        QSignalSpy arrived(session.findChild<DatagramEndpoint *>(), &DatagramEndpoint::DataArrival);
        QVERIFY(OpenOn(session, server, "5"));
        QCOMPARE(session.Send("users", "wrong"), SendResult::Sent);
        QVERIFY(!server.Receive().isEmpty());
        for (const QByteArray &reply : replies)
            server.Reply(reply);
        QVERIFY(ArrivedAndEnded(arrived, 1 + static_cast<int>(replies.size()), clock));
        QCOMPARE(refused.size(), kind < 0 ? 0 : 1);
        if (kind >= 0) {
            const auto refusal = refused.first().first().value<ServerRefusal>();
            QCOMPARE(static_cast<int>(refusal.What), kind);
            QCOMPARE(refusal.Words, words);
            const bool counted = refusal.What != ServerRefusal::Kind::Other;
            QCOMPARE(refusal.Lately, counted ? 1 : 0);
            QCOMPARE(refusal.BanAfter, counted ? 5 : 0);
        }
        QCOMPARE(session.CheckPassword("wrong"), wrongAfter);
        QCOMPARE(session.CheckPassword("right"), rightAfter);
        server.Reply(ChallengeReply("5")); // whatever was renewed is answered
        QTRY_COMPARE(session.State().ChallengeNumber, QByteArray("5"));
        while (!server.Receive(100).isEmpty()) {
        }
        QCOMPARE(session.Send("status", "wrong"), wrongAfter);
        QCOMPARE(server.Receive(200).isEmpty(), wrongAfter != SendResult::Sent);
        QCOMPARE(session.Send("status", "right"), rightAfter);
        QCOMPARE(server.Receive(200).isEmpty(), rightAfter != SendResult::Sent);
    }

    // UDP says nothing of which reply answers which command: a refusal refuses the password of
    // the oldest command still unanswered, not the one the window holds when it comes. Open is a
    // person asking: it lets that password go once more, and the count of refusals within 30
    // seconds goes on for the same server.
    // A reply that is no refusal shows the server took the password of the command it answers;
    // a refusal, and a datagram that answers nothing, show nothing.
    void saysWhichPasswordTheServerTook_data() { Readings(); }
    void saysWhichPasswordTheServerTook()
    {
        QFETCH(ReplyReading, reading);
        ManualClock clock;
        LoopbackServer server;
        ChallengeSession session(QStringLiteral("wsk"), reading);
        QSignalSpy taken(&session, &RemoteSession::PasswordTaken);
        QSignalSpy arrived(session.findChild<DatagramEndpoint *>(), &DatagramEndpoint::DataArrival);
        QVERIFY(OpenOn(session, server, "5"));
        server.Reply(Prefix + "lunasked\n");
        QVERIFY(ArrivedAndEnded(arrived, 2, clock));
        session.Send("echo one", "typo");
        QVERIFY(!server.Receive().isEmpty());
        server.Reply(Fixture("real-engines/2027-01/rehlds-wrong-password/001.bin"));
        QVERIFY(ArrivedAndEnded(arrived, 3, clock));
        QVERIFY(taken.isEmpty());
        session.Send("echo two", "right");
        QVERIFY(!server.Receive().isEmpty());
        server.Reply(Prefix + "ltwo\n");
        QVERIFY(ArrivedAndEnded(arrived, 4, clock));
        QCOMPARE(taken.size(), 1);
        QCOMPARE(taken.first().first().toString(), QString("right"));
    }

    void refusesThePasswordTheRefusalAnswers()
    {
        ManualClock clock;
        LoopbackServer server;
        ChallengeSession session(QStringLiteral("wsk"), ReplyReading::Streamed);
        QSignalSpy refused(&session, &RemoteSession::Refused);
        QSignalSpy arrived(session.findChild<DatagramEndpoint *>(), &DatagramEndpoint::DataArrival);
        const QByteArray wrong = Fixture("real-engines/2027-01/rehlds-wrong-password/001.bin");
        QVERIFY(OpenOn(session, server, "5"));
        session.Send("echo one", "typo");
        session.Send("echo two", "right");
        QVERIFY(!server.Receive().isEmpty());
        QVERIFY(!server.Receive().isEmpty());
        server.Reply(wrong);
        QVERIFY(ArrivedAndEnded(arrived, 2, clock));
        QCOMPARE(refused.size(), 1);
        QCOMPARE(session.CheckPassword("typo"), SendResult::PasswordRefused);
        QCOMPARE(session.CheckPassword("right"), SendResult::Sent);

        QVERIFY(OpenOn(session, server, "5", "right"));
        QCOMPARE(session.CheckPassword("typo"), SendResult::PasswordRefused); // not what the person asked with
        QVERIFY(OpenOn(session, server, "5", "typo"));
        QCOMPARE(session.CheckPassword("typo"), SendResult::Sent); // tried once more
        session.Send("echo three", "typo");
        QVERIFY(!server.Receive().isEmpty());
        clock.Advance(29999 - ReplyAssembler::QuietGapMs);
        server.Reply(wrong);
        QVERIFY(ArrivedAndEnded(arrived, 5, clock));
        QCOMPARE(refused.size(), 2);
        QCOMPARE(refused.last().first().value<ServerRefusal>().Lately, 2);
        QCOMPARE(session.CheckPassword("typo"), SendResult::PasswordRefused);

        QVERIFY(OpenOn(session, server, "5", "typo"));
        session.Send("echo four", "typo");
        QVERIFY(!server.Receive().isEmpty());
        clock.Advance(2); // the first refusal is past 30 seconds old once this one is read
        server.Reply(wrong);
        QVERIFY(ArrivedAndEnded(arrived, 7, clock));
        QCOMPARE(refused.size(), 3);
        QCOMPARE(refused.last().first().value<ServerRefusal>().Lately, 2);

        LoopbackServer another;
        QVERIFY(OpenOn(session, another, "6"));
        session.Send("echo five", "typo");
        QVERIFY(!another.Receive().isEmpty());
        another.Reply(wrong);
        QVERIFY(ArrivedAndEnded(arrived, 9, clock));
        QCOMPARE(refused.size(), 4);
        QCOMPARE(refused.last().first().value<ServerRefusal>().Lately, 1); // another server, counted afresh

        // Two refusals sent at once are two replies, each refusing its own command's password.
        session.Send("echo six", "x");
        session.Send("echo seven", "y");
        QVERIFY(!another.Receive().isEmpty());
        QVERIFY(!another.Receive().isEmpty());
        another.Reply(wrong);
        another.Reply(wrong);
        QTRY_COMPARE(refused.size(), 6);
        QCOMPARE(refused.last().first().value<ServerRefusal>().Lately, 3);
        QCOMPARE(session.CheckPassword("x"), SendResult::PasswordRefused);
        QCOMPARE(session.CheckPassword("y"), SendResult::PasswordRefused);
    }

    // The challenge number belongs to the server that gave it: another server gets none, the
    // same one keeps it.
    void keepsTheChallengeForItsServerOnly()
    {
        LoopbackServer first;
        LoopbackServer second;
        ChallengeSession session(QStringLiteral("wsk"), ReplyReading::Streamed);
        QVERIFY(OpenOn(session, first, "4242"));
        QVERIFY(OpenOn(session, second));
        session.Send("status", "pw");
        QCOMPARE(second.Receive(), Prefix + "rcon  \"pw\" status");

        QVERIFY(OpenOn(session, second, "99"));
        QVERIFY(OpenOn(session, second));
        session.Send("status", "pw");
        QCOMPARE(second.Receive(), Prefix + "rcon 99 \"pw\" status");
    }

    // A silence after the challenge alone is told apart from one after a command; each is said
    // once until the server speaks.
    void saysWhatASilenceFollowed()
    {
        ManualClock clock;
        LoopbackServer server;
        ChallengeSession session(QStringLiteral("wsk"), ReplyReading::Streamed);
        session.SetSilenceSeconds(1);
        QSignalSpy silent(&session, &RemoteSession::Silent);
        QSignalSpy texts(&session, &RemoteSession::ReplyText);
        QVERIFY(OpenOn(session, server));
        clock.Advance(999);
        QCOMPARE(silent.size(), 0);
        clock.Advance(1);
        QCOMPARE(silent.size(), 1);
        QCOMPARE(silent.last().first().value<RemoteSession::Silence>(), RemoteSession::Silence::Challenge);

        session.Send("status", "pw");
        clock.Advance(1000);
        QCOMPARE(silent.size(), 2);
        QCOMPARE(silent.last().first().value<RemoteSession::Silence>(), RemoteSession::Silence::Command);
        session.Send("status", "pw");
        clock.Advance(5000);
        QCOMPARE(silent.size(), 2);

        QVERIFY(!server.Receive().isEmpty());
        server.Reply(Fixture("echo-hello.bin"));
        QTRY_COMPARE(texts.size(), 1);
        session.Send("status", "pw");
        clock.Advance(999);
        QCOMPARE(silent.size(), 2);
        clock.Advance(1);
        QCOMPARE(silent.size(), 3);
        QCOMPARE(silent.last().first().value<RemoteSession::Silence>(), RemoteSession::Silence::Command);

        session.Close();
        QVERIFY(!session.IsOpen());
        session.Send("status", "pw"); // a send on a closed session reopens its endpoint
        QVERIFY(!server.Receive().isEmpty());
    }

    // The end of a reply may be handled by sending another command, or by closing: the command
    // whose sending ended the reply is then not sent, and a closed session stays closed.
    void aHandlerOfTheReplysEndHasTheLastWord_data()
    {
        QTest::addColumn<bool>("closes");
        QTest::newRow("sends") << false;
        QTest::newRow("closes") << true;
    }
    void aHandlerOfTheReplysEndHasTheLastWord()
    {
        QFETCH(bool, closes);
        LoopbackServer server;
        ChallengeSession session(QStringLiteral("wsk"), ReplyReading::Whole);
        QVERIFY(OpenOn(session, server, "5"));
        session.Send("users", "pw");
        QVERIFY(!server.Receive().isEmpty());
        connect(&session, &RemoteSession::ReplyComplete, this, [&] {
            if (closes)
                session.Close();
            else
                session.Send("status", "pw");
        });
        server.Reply(Fixture("unknown-command.bin")); // no count line: the reply is still being read
        QTRY_COMPARE(session.State().ChallengeNumber, QByteArray("5"));
        QTest::qWait(50);
        session.Send("users", "pw");
        if (closes) {
            QVERIFY(!session.IsOpen());
            QCOMPARE(server.Receive(300), QByteArray());
        } else {
            QCOMPARE(server.Receive(), Prefix + "rcon 5 \"pw\" status");
            QCOMPARE(server.Receive(300), QByteArray());
        }
    }

    // What went unanswered on one server is not said of the next one opened.
    void aNewServerBeginsItsOwnSilence()
    {
        ManualClock clock;
        LoopbackServer first;
        LoopbackServer second;
        ChallengeSession session(QStringLiteral("wsk"), ReplyReading::Streamed);
        session.SetSilenceSeconds(2);
        QSignalSpy silent(&session, &RemoteSession::Silent);
        QVERIFY(OpenOn(session, first, "1"));
        session.Send("status", "pw");
        clock.Advance(1000);
        QVERIFY(OpenOn(session, second));
        clock.Advance(1999);
        QCOMPARE(silent.size(), 0);
        clock.Advance(1);
        QCOMPARE(silent.size(), 1);
        QCOMPARE(silent.first().first().value<RemoteSession::Silence>(), RemoteSession::Silence::Challenge);
        QCOMPARE(session.Open(QString(64, u'a') + ".example", 27015), RemoteSession::OpenResult::HostNotFound);
        QCOMPARE(session.ServerName(), QStringLiteral("127.0.0.1:%1").arg(second.Port()));
    }

    // A reply in several datagrams is passed on whole once to a reader of whole replies, and as it
    // comes to a reader of the text, never both; what a command sent next brings is a new reply.
    void passesOnEachReplyAsItIsRead_data() { Readings(); }
    void passesOnEachReplyAsItIsRead()
    {
        QFETCH(ReplyReading, reading);
        const bool whole = reading == ReplyReading::Whole;
        LoopbackServer server;
        ChallengeSession session(QStringLiteral("wsk"), reading);
        QSignalSpy texts(&session, &RemoteSession::ReplyText);
        QSignalSpy completed(&session, &RemoteSession::ReplyComplete);
        QSignalSpy answered(&session, &ChallengeSession::Answered);
        QVERIFY(OpenOn(session, server, "1"));
        QCOMPARE(texts.size(), whole ? 0 : 1); // the challenge reply is shown, but answers no command
        session.Send("users", "pw");
        QVERIFY(!server.Receive().isEmpty());
        server.Reply(Fixture("users-32long.bin"));
        server.Reply(Fixture("users-32long-1.bin"));
        QTRY_COMPARE(answered.size(), 3);
        QCOMPARE(completed.size(), whole ? 1 : 0);
        if (whole) {
            const QByteArray list = completed.first().first().toByteArray();
            QVERIFY(list.startsWith("userid : uniqueid : name\n"));
            QVERIFY(list.endsWith("32 users\n"));
            QCOMPARE(texts.size(), 0);
        } else {
            QCOMPARE(texts.size(), 3);
            QCOMPARE(texts.at(1).at(1).toBool(), true);
            QCOMPARE(texts.at(2).at(1).toBool(), false);
            QVERIFY(texts.at(2).at(0).toByteArray().endsWith("32 users\n"));
        }

        server.Reply(Prefix + "lno count line\n" + QByteArray(2, '\0'));
        QTRY_COMPARE(answered.size(), 4);
        session.Send("echo", "pw");
        QCOMPARE(completed.size(), whole ? 2 : 0);
        if (whole)
            QCOMPARE(completed.last().first().toByteArray(), QByteArray("no count line\n"));
        else
            QCOMPARE(texts.last().at(1).toBool(), true); // the list had ended at its count line
    }

    // Output with nothing to mark its end is whole once the server has been quiet for a quarter
    // of a second after its last datagram; a datagram within that keeps the reply open.
    void endsAnUnmarkedReplyAfterAQuarterSecondOfQuiet()
    {
        ManualClock clock;
        LoopbackServer server;
        ChallengeSession session(QStringLiteral("wsk"), ReplyReading::Whole);
        QSignalSpy answered(&session, &ChallengeSession::Answered);
        QSignalSpy completed(&session, &RemoteSession::ReplyComplete);
        QVERIFY(OpenOn(session, server, "1"));
        session.Send("cvarlist", "pw");
        QVERIFY(!server.Receive().isEmpty());
        server.Reply(Prefix + "lsv_gravity : 800\n" + QByteArray(2, '\0'));
        QTRY_COMPARE(answered.size(), 2);
        clock.Advance(200);
        server.Reply(Prefix + "lsv_maxspeed : 320\n" + QByteArray(2, '\0'));
        QTRY_COMPARE(answered.size(), 3);

        clock.Advance(249);
        QCOMPARE(completed.size(), 0);
        clock.Advance(1);
        QCOMPARE(completed.size(), 1);
        QCOMPARE(completed.first().first().toByteArray(), QByteArray("sv_gravity : 800\nsv_maxspeed : 320\n"));
    }
};

QTEST_GUILESS_MAIN(TestSession)
#include "test_session.moc"
