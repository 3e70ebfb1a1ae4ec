#include "challengesession.h"
#include "fixtures.h"
#include "loopbackserver.h"
#include "manualclock.h"

#include <QSignalSpy>
#include <QtTest>

Q_DECLARE_METATYPE(ReplyReading)

namespace {

const QByteArray Prefix(4, '\xFF');
const QByteArray ChallengeRequest = Prefix + "challenge rcon";

QByteArray ChallengeReply(const QByteArray &number)
{
    return Prefix + "challenge rcon " + number + "\n" + '\0';
}

// A session opened on the server, its challenge answered with the number given (none: unanswered).
bool OpenOn(ChallengeSession &session, LoopbackServer &server, const QByteArray &number = {})
{
    if (session.Open(QStringLiteral("127.0.0.1"), server.Port()) != RemoteSession::OpenResult::Opened)
        return false;
    if (server.Receive() != ChallengeRequest)
        return false;
    if (!number.isEmpty()) {
        server.Reply(ChallengeReply(number));
        if (!QTest::qWaitFor([&] { return session.State().ChallengeNumber == number; }))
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
        session.Send("status", "pass \"word");
        QCOMPARE(server.Receive(), Prefix + "rcon 77 \"pass \"word\" status");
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

    void refusesWhatARefusalIs_data() { Readings(); }
    void refusesWhatARefusalIs()
    {
        QFETCH(ReplyReading, reading);
        LoopbackServer server;
        ChallengeSession session(QStringLiteral("wsk"), reading);
        QSignalSpy refused(&session, &RemoteSession::Refused);
        QSignalSpy completed(&session, &RemoteSession::ReplyComplete);
        QVERIFY(OpenOn(session, server, "5"));
        session.Send("users", "wrong");
        QVERIFY(!server.Receive().isEmpty());
        server.Reply(Fixture("bad-password.bin"));
        QTRY_COMPARE(refused.size(), 1);
        QCOMPARE(refused.first().first().toByteArray(), QByteArray("Bad rcon_password."));
        QCOMPARE(completed.size(), 0);
        QCOMPARE(server.Receive(300), QByteArray()); // no renewal for a wrong password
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
