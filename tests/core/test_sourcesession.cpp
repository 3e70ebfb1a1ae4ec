#include "detectingsession.h"
#include "fixtures.h"
#include "loopbackserver.h"
#include "manualclock.h"
#include "scriptedresolver.h"
#include "scriptedtcpserver.h"
#include "sourcepacket.h"
#include "sourcesession.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QtEndian>
#include <QtTest>

Q_DECLARE_METATYPE(ReplyReading)
Q_DECLARE_METATYPE(ConsoleProtocol)

namespace {

QByteArray SizeOnly(qint32 size)
{
    QByteArray bytes(4, '\0');
    qToLittleEndian<qint32>(size, bytes.data());
    return bytes;
}

// A session logged in on the server: the password's packet read and taken.
bool LogIn(SourceSession &session, ScriptedTcpServer &server, const QByteArray &password = "secret")
{
    if (session.Open(QStringLiteral("127.0.0.1"), server.Port(), password) != RemoteSession::OpenResult::Opened)
        return false;
    const auto auth = server.Receive();
    if (!auth || auth->Type != SourcePacket::Auth || auth->Body != password)
        return false;
    server.AnswerPassword(auth->Id);
    return QTest::qWaitFor([&] { return session.Authenticated(); });
}

struct SentCommand {
    qint32 commandId = 0;
    qint32 endId = 0;
};

// The command and the empty packet after it, as the server reads them.
std::optional<SentCommand> ReceiveCommand(ScriptedTcpServer &server, const QByteArray &command)
{
    const auto sent = server.Receive();
    const auto end = server.Receive();
    if (!sent || !end || sent->Type != SourcePacket::Command || sent->Body != command ||
        end->Type != SourcePacket::ResponseValue || !end->Body.isEmpty() || end->Id == sent->Id)
        return std::nullopt;
    return SentCommand{sent->Id, end->Id};
}

// The end of a reply as real servers send it: the empty packet mirrored, then one more.
QByteArray ReplyEnd(qint32 endId)
{
    return Wire(endId, SourcePacket::ResponseValue, {}) +
           Wire(endId, SourcePacket::ResponseValue, QByteArray("\0\0\0\x01", 4));
}

QByteArray Joined(const QSignalSpy &spy)
{
    QByteArray all;
    for (const QList<QVariant> &arguments : spy)
        all += arguments.first().toByteArray();
    return all;
}

// A UDP and a TCP server on the one port number, as a server of both protocols has them, and a
// session that finds which of them answers; Open sends `status` at once, which waits for that.
struct ServersOnOnePort {
    explicit ServersOnOnePort(ReplyReading reading = ReplyReading::Streamed)
        : tcp(udp.HandOverTcpPort()), session(QStringLiteral("wsk"), reading, nullptr, &protocols)
    {
    }
    LoopbackServer udp;
    ScriptedTcpServer tcp;
    ServerProtocols protocols;
    DetectingSession session;

    // False only when another program took the TCP port in the moment it was handed over.
    bool Listening() const { return tcp.server.isListening(); }
    bool Open()
    {
        if (session.Open(QStringLiteral("127.0.0.1"), udp.Port(), "secret") != RemoteSession::OpenResult::Opened)
            return false;
        session.Send("status", "secret");
        return true;
    }
};

// When the server closes a connection whose password it refused.
enum class ServerCloses { No, BeforeTheNextCommand, AsTheNextCommandGoes };

} // namespace

class TestSourceSession : public QObject
{
    Q_OBJECT

private slots:
    // The stream arrives in pieces of any size; whole packets come out, and what is no packet of
    // this protocol stops the reader with its reason.
    void readsPacketsFromTheStream_data()
    {
        QTest::addColumn<QByteArray>("stream");
        QTest::addColumn<int>("pieceSize"); // 0: all at once
        QTest::addColumn<QList<QByteArray>>("bodies");
        QTest::addColumn<QByteArray>("fault");
        const QByteArray two = Wire(1, 0, "first") + Wire(2, 0, "second");
        QTest::newRow("two packets at once") << two << 0 << QList<QByteArray>{"first", "second"} << QByteArray();
        QTest::newRow("byte by byte") << two << 1 << QList<QByteArray>{"first", "second"} << QByteArray();
        QTest::newRow("pieces across the sizes") << two << 3 << QList<QByteArray>{"first", "second"} << QByteArray();
        QTest::newRow("an empty body") << Wire(5, 2, {}) << 0 << QList<QByteArray>{""} << QByteArray();
        QTest::newRow("a packet not ended yet")
            << Wire(1, 0, "whole") + Wire(2, 0, "cut").chopped(3) << 0 << QList<QByteArray>{"whole"} << QByteArray();
        QTest::newRow("a size under 10") << Wire(1, 0, "ok") + SizeOnly(9) + QByteArray(9, '\0') << 0
                                         << QList<QByteArray>{"ok"}
                                         << QByteArray("a packet of 9 bytes, where a packet holds 10 to 65536");
        QTest::newRow("a negative size") << SizeOnly(-1) << 0 << QList<QByteArray>{}
                                         << QByteArray("a packet of -1 bytes, where a packet holds 10 to 65536");
        QTest::newRow("a size past the largest")
            << SizeOnly(65537) << 0 << QList<QByteArray>{}
            << QByteArray("a packet of 65537 bytes, where a packet holds 10 to 65536");
        QTest::newRow("the largest size")
            << Wire(1, 0, QByteArray(65526, 'x')) << 7000 << QList<QByteArray>{QByteArray(65526, 'x')} << QByteArray();
        QByteArray unended = Wire(1, 0, "abc");
        unended[unended.size() - 1] = 'x';
        QTest::newRow("a body not ended by two NULs")
            << unended + Wire(2, 0, "never read") << 0 << QList<QByteArray>{}
            << QByteArray("a packet whose body does not end as the protocol's do");
        // Captured from a server of another game on the same packet format: its login answer,
        // then each output and an empty packet after it in one segment, the second 4,137 bytes.
        const QString cuberite = QStringLiteral("real-engines/2027-01/tcp-cuberite-auth-list-help/%1.bin");
        const QByteArray help = Fixture(cuberite.arg("003"));
        QTest::newRow("another game's login answer, output and long output (real capture)")
            << Fixture(cuberite.arg("001")) + Fixture(cuberite.arg("002")) + help << 1000
            << QList<QByteArray>{"", "Players (0): ", "", help.sliced(12, help.size() - 12 - 2 - 14), ""}
            << QByteArray();
        QTest::newRow("text of another protocol")
            << QByteArray("HTTP/1.1 400 Bad Request\r\n\r\n") << 0 << QList<QByteArray>{}
            << QByteArray("a packet of 1347703880 bytes, where a packet holds 10 to 65536");
    }
    void readsPacketsFromTheStream()
    {
        QFETCH(QByteArray, stream);
        QFETCH(int, pieceSize);
        QFETCH(QList<QByteArray>, bodies);
        QFETCH(QByteArray, fault);
        SourcePacketReader reader;
        QList<QByteArray> read;
        const qsizetype step = pieceSize == 0 ? stream.size() : pieceSize;
        for (qsizetype at = 0; at < stream.size(); at += step) {
            reader.Add(stream.mid(at, step));
            while (const auto packet = reader.Next())
                read.append(packet->Body);
        }
        QCOMPARE(read, bodies);
        QCOMPARE(reader.Fault(), fault);
        if (!fault.isEmpty()) {
            reader.Add(Wire(9, 0, "after the fault"));
            QVERIFY(!reader.Next());
        }
    }

    void encodesWhatItReads()
    {
        const SourcePacket packet{-7, SourcePacket::Auth, "pass \"word\""};
        QCOMPARE(EncodeSourcePacket(packet), Wire(-7, 3, "pass \"word\""));
    }

    // Source servers read UTF-8: the password and each command go so, as typed, a double quote in
    // the password too. Half a character cannot go: said, and nothing sent; a login that cannot go
    // waits for a password that can, and then goes with the command.
    void sendsWhatIsTypedInUtf8()
    {
        ScriptedTcpServer server;
        SourceSession session(ReplyReading::Streamed);
        QSignalSpy notSent(&session, &RemoteSession::NotSent);
        const QString password = QStringLiteral("\u043F\u0430\u0440\u043E\u043B\u044C\"");
        QVERIFY(LogIn(session, server, password.toUtf8()));
        const QString typed = QStringLiteral("kick \"\u0412\u043B\u0430\u0434\" \u65E5\u672C \U0001F600");
        QCOMPARE(session.Send(typed, password), SendResult::Sent);
        QVERIFY(ReceiveCommand(server, typed.toUtf8()));
        const QString half(QChar(0xD800));
        QCOMPARE(session.Send("say " + half, password), SendResult::Unsendable);
        QCOMPARE(notSent.size(), 1);
        QVERIFY(notSent.first().first().toString().startsWith("the command holds U+D800, half of a character"));
        QVERIFY(!server.Receive(300));

        SourceSession held(ReplyReading::Streamed);
        QSignalSpy heldNotSent(&held, &RemoteSession::NotSent);
        QCOMPARE(held.Open(QStringLiteral("127.0.0.1"), server.Port(), "pw" + half), RemoteSession::OpenResult::Opened);
        QTRY_COMPARE(heldNotSent.size(), 1);
        QVERIFY(heldNotSent.first().first().toString().startsWith("the password holds U+D800"));
        QVERIFY(!server.Receive(300));
        QCOMPARE(held.Send("status", "pw" + half), SendResult::Unsendable);
        QCOMPARE(held.Send("status", "pw"), SendResult::Sent);
        const auto auth = server.Receive();
        QVERIFY(auth && auth->Type == SourcePacket::Auth);
        QCOMPARE(auth->Body, QByteArray("pw"));
        server.AnswerPassword(auth->Id);
        QVERIFY(ReceiveCommand(server, "status"));
    }

    // The password goes once, in its own packet; each command is followed by an empty packet, whose
    // mirror ends the reply. The output of several packets is one reply.
    void sendsCommandsAndReadsTheirReplies_data()
    {
        QTest::addColumn<ReplyReading>("reading");
        QTest::newRow("the text as it comes") << ReplyReading::Streamed;
        QTest::newRow("whole replies") << ReplyReading::Whole;
    }
    // A reader of the text gets it as it comes, a reader of whole replies each whole, never both.
    void sendsCommandsAndReadsTheirReplies()
    {
        QFETCH(ReplyReading, reading);
        const bool whole = reading == ReplyReading::Whole;
        ScriptedTcpServer server;
        SourceSession session(reading);
        QSignalSpy texts(&session, &RemoteSession::ReplyText);
        QSignalSpy completed(&session, &RemoteSession::ReplyComplete);
        QVERIFY(LogIn(session, server, "pass \"word\""));
        QVERIFY(session.IsOpen());

        session.Send("cvarlist", "pass \"word\"");
        const auto sent = ReceiveCommand(server, "cvarlist");
        QVERIFY(sent);
        server.Write(Wire(sent->commandId, 0, "sv_gravity : 800\n") + Wire(sent->commandId, 0, "2 total convars\n"));
        if (!whole) {
            QTRY_COMPARE(Joined(texts), QByteArray("sv_gravity : 800\n2 total convars\n"));
            QCOMPARE(texts.first().at(1).toBool(), true); // the first text begins the reply
            QCOMPARE(texts.last().at(1).toBool(), false);
        }
        server.Write(ReplyEnd(sent->endId));
        if (whole) {
            QTRY_COMPARE(completed.size(), 1);
            QCOMPARE(completed.first().first().toByteArray(), QByteArray("sv_gravity : 800\n2 total convars\n"));
        }

        // A command that prints nothing is answered all the same, and shows as answered.
        texts.clear();
        session.Send("sv_gravity 100", "pass \"word\"");
        const auto quiet = ReceiveCommand(server, "sv_gravity 100");
        QVERIFY(quiet);
        server.Write(Wire(quiet->commandId, 0, {}) + ReplyEnd(quiet->endId));
        if (whole) {
            QTRY_COMPARE(completed.size(), 2);
            QCOMPARE(completed.last().first().toByteArray(), QByteArray());
        } else {
            QTRY_COMPARE(texts.size(), 1);
            QCOMPARE(texts.first(), (QList<QVariant>{QByteArray(), true}));
        }
        QTest::qWait(50);
        QCOMPARE(completed.size(), whole ? 2 : 0); // the packet after the mirror ends nothing more
        QCOMPARE(texts.size(), whole ? 0 : 1);
        QCOMPARE(server.connections, 1);
    }

    // Output is split into packets by bytes; a UTF-8 character cut in two arrives whole.
    // Each output packet belongs to the command whose id it carries, however late it comes: a
    // later command never cuts an earlier one's output. A reply ends at its mirrored empty packet,
    // else after UnmirroredReplyQuietMs without a packet of it. Output typed as the login's
    // answer is typed (some servers of this packet format do) is output all the same.
    void attributesOutputByItsCommandsId_data()
    {
        QTest::addColumn<ReplyReading>("reading");
        QTest::addColumn<QStringList>("script"); // A or B, then out:<text>, out2:<text> (type 2), end, or quiet
        QTest::addColumn<QStringList>("heard");  // +text begins under a banner, =text a whole reply
        const QStringList interleaved{"A out:a1 ", "B out:b ", "A out:a2", "A end", "B end"};
        QTest::newRow("late packets of an earlier command, as they come")
            << ReplyReading::Streamed << interleaved << QStringList{"+a1 ", "+b ", "+a2"};
        QTest::newRow("late packets of an earlier command, whole")
            << ReplyReading::Whole << interleaved << QStringList{"=a1 a2", "=b "};
        QTest::newRow("no mirror: the quiet ends it")
            << ReplyReading::Whole << QStringList{"A out:one ", "A out:two", "quiet"}
            << QStringList{"=one two", "="}; // B printed nothing
        QTest::newRow("no mirror, a packet within the quiet keeps it open")
            << ReplyReading::Whole << QStringList{"A out:one ", "half quiet", "A out:two", "half quiet", "quiet"}
            << QStringList{"=", "=one two"};
        QTest::newRow("output of type 2, ended by an empty one (real capture's layout)")
            << ReplyReading::Whole << QStringList{"A out2:Players (0): ", "A out2:"}
            << QStringList{"=Players (0): "}; // B stays open
        QTest::newRow("output of type 2 as it comes, each ended by an empty one")
            << ReplyReading::Streamed << QStringList{"B out2:b", "B out2:", "A out2:", "B out:late"}
            << QStringList{"+b", "+"}; // A printed nothing; what comes after an end is dropped
    }
    void attributesOutputByItsCommandsId()
    {
        QFETCH(ReplyReading, reading);
        QFETCH(QStringList, script);
        QFETCH(QStringList, heard);
        ManualClock clock;
        ScriptedTcpServer server;
        SourceSession session(reading);
        QStringList said;
        connect(&session, &RemoteSession::ReplyText, this, [&said](const QByteArray &text, bool begins) {
            said << (begins ? "+" : "") + QString::fromUtf8(text);
        });
        connect(&session, &RemoteSession::ReplyComplete, this,
                [&said](const QByteArray &text) { said << "=" + QString::fromUtf8(text); });
        QVERIFY(LogIn(session, server));
        session.Send("echo a", "secret");
        const auto a = ReceiveCommand(server, "echo a");
        session.Send("echo b", "secret");
        const auto b = ReceiveCommand(server, "echo b");
        QVERIFY(a && b);
        for (const QString &step : script) {
            if (step == "quiet" || step == "half quiet") {
                QTest::qWait(50); // what was written is read
                clock.Advance(step == "quiet" ? SourceSession::UnmirroredReplyQuietMs
                                              : SourceSession::UnmirroredReplyQuietMs / 2);
                continue;
            }
            const SentCommand &command = step.startsWith('A') ? *a : *b;
            const QString what = step.mid(2);
            if (what == "end")
                server.Write(ReplyEnd(command.endId));
            else if (what.startsWith("out2:"))
                server.Write(Wire(command.commandId, SourcePacket::AuthResponse, what.mid(5).toUtf8()));
            else
                server.Write(Wire(command.commandId, SourcePacket::ResponseValue, what.mid(4).toUtf8()));
            QTest::qWait(20);
        }
        QTRY_COMPARE(said, heard);
    }

    void keepsACutCharacterWhole()
    {
        ScriptedTcpServer server;
        SourceSession session(ReplyReading::Streamed);
        QSignalSpy texts(&session, &RemoteSession::ReplyText);
        QVERIFY(LogIn(session, server));
        session.Send("status", "secret");
        const auto sent = ReceiveCommand(server, "status");
        QVERIFY(sent);
        const QByteArray name = QStringLiteral("Ονομα €\n").toUtf8();
        server.Write(Wire(sent->commandId, 0, name.first(2)));
        QTest::qWait(50);
        server.Write(Wire(sent->commandId, 0, name.sliced(2, 1)));
        QTest::qWait(50);
        server.Write(Wire(sent->commandId, 0, name.sliced(3, name.size() - 5)));
        QTest::qWait(50);
        server.Write(Wire(sent->commandId, 0, name.last(2)) + ReplyEnd(sent->endId));
        QTRY_COMPARE(Joined(texts), name);
        for (const QList<QVariant> &arguments : texts)
            QVERIFY2(arguments.first().toByteArray().isValidUtf8(),
                     arguments.first().toByteArray().toHex().constData());

        // A reply that ends inside a character gives its bytes as they are, at the end.
        texts.clear();
        session.Send("echo", "secret");
        const auto cut = ReceiveCommand(server, "echo");
        QVERIFY(cut);
        server.Write(Wire(cut->commandId, 0, "ab\xCE") + ReplyEnd(cut->endId));
        QTRY_COMPARE(Joined(texts), QByteArray("ab\xCE"));
    }

    // A wrong password runs nothing, and is not sent again: the next command with it is held back,
    // one with a corrected password logs in with that, also on a new connection when the server
    // closed the old one, even when that close is seen only after the password went again on it.
    void triesTheNewPasswordAfterARefusal_data()
    {
        QTest::addColumn<ServerCloses>("serverCloses");
        QTest::newRow("the connection stays") << ServerCloses::No;
        QTest::newRow("the server closes the connection") << ServerCloses::BeforeTheNextCommand;
        QTest::newRow("the close comes after the next command") << ServerCloses::AsTheNextCommandGoes;
    }
    void triesTheNewPasswordAfterARefusal()
    {
        QFETCH(ServerCloses, serverCloses);
        ScriptedTcpServer server;
        SourceSession session(ReplyReading::Streamed);
        QSignalSpy said(&session, &RemoteSession::SessionNote);
        QSignalSpy refused(&session, &RemoteSession::Refused);
        QSignalSpy closed(&session, &RemoteSession::Closed);
        QSignalSpy answered(&session, &SourceSession::AuthAnswered);
        QSignalSpy taken(&session, &RemoteSession::PasswordTaken);
        QCOMPARE(session.Open(QStringLiteral("127.0.0.1"), server.Port(), "guess"), RemoteSession::OpenResult::Opened);
        QCOMPARE(session.Send("status", "guess"), SendResult::Sent); // waits for the password's answer
        const auto auth = server.Receive();
        QVERIFY(auth);
        QCOMPARE(auth->Body, QByteArray("guess"));
        if (serverCloses == ServerCloses::AsTheNextCommandGoes) {
            // The user's next command goes while the refusal is read, before the close is.
            connect(&session, &RemoteSession::Refused, this, [&] { session.Send("status", "secret"); });
            server.AnswerPassword(-1);
            server.peer->disconnectFromHost();
        } else {
            server.AnswerPassword(-1);
        }
        QTRY_COMPARE(refused.size(), 1);
        QCOMPARE(answered.first().first().toBool(), false);
        const auto refusal = refused.first().first().value<ServerRefusal>();
        QCOMPARE(refusal.What, ServerRefusal::Kind::Password);
        QCOMPARE(refusal.Words, QByteArray("The server refused the password."));
        QCOMPARE(refusal.Lately, 1);
        QCOMPARE(refusal.BanAfter, 0); // not known of a Source server
        QCOMPARE(said.size(), 0);
        if (serverCloses != ServerCloses::AsTheNextCommandGoes) {
            QVERIFY(!server.Receive(200)); // the command waiting for the password is dropped
            if (serverCloses == ServerCloses::BeforeTheNextCommand) {
                server.peer->disconnectFromHost();
                QTest::qWait(100);
            }
            QVERIFY(session.IsOpen());
            QCOMPARE(session.Send("status", "guess"), SendResult::PasswordRefused);
            QCOMPARE(session.CheckPassword("guess"), SendResult::PasswordRefused);
            QVERIFY(!server.Receive(200));
            QCOMPARE(session.Send("status", "secret"), SendResult::Sent);
        }

        const auto again = server.Receive();
        QVERIFY(again);
        QCOMPARE(again->Type, qint32(SourcePacket::Auth));
        QCOMPARE(again->Body, QByteArray("secret"));
        QVERIFY(taken.isEmpty()); // a refused login took nothing
        server.AnswerPassword(again->Id);
        QVERIFY(ReceiveCommand(server, "status"));
        QCOMPARE(taken.size(), 1);
        QCOMPARE(taken.first().first().toString(), QString("secret"));
        QCOMPARE(server.connections, serverCloses == ServerCloses::No ? 1 : 2);
        QCOMPARE(closed.size(), 0);
        QCOMPARE(refused.size(), 1);
        QCOMPARE(session.CheckPassword("guess"), SendResult::PasswordRefused); // until a person asks with it
        QVERIFY(LogIn(session, server, "guess"));
    }

    // Valve's description: a refused login carries id -1, any other id is a taken one (some
    // servers answer every taken login with 0). Packets before the answer are skipped.
    void readsTheLoginsAnswerById_data()
    {
        QTest::addColumn<QByteArray>("answer"); // %1: the request's id, as the server writes it
        QTest::addColumn<bool>("taken");
        QTest::newRow("the request's id") << QByteArray("own") << true;
        QTest::newRow("0, after the empty response value (real capture)")
            << Fixture("real-engines/2027-01/tcp-gorcon-auth-id0/001.bin") +
                   Fixture("real-engines/2027-01/tcp-gorcon-auth-id0/002.bin")
            << true;
        QTest::newRow("another id") << Wire(7, SourcePacket::AuthResponse, {}) << true;
        QTest::newRow("-1 with the empty response value (real capture)")
            << Fixture("real-engines/2027-01/tcp-practice-wrong-password/001.bin") << false;
        QTest::newRow("-1 alone") << Wire(-1, SourcePacket::AuthResponse, {}) << false;
    }
    void readsTheLoginsAnswerById()
    {
        QFETCH(QByteArray, answer);
        QFETCH(bool, taken);
        ScriptedTcpServer server;
        SourceSession session(ReplyReading::Whole);
        QSignalSpy refused(&session, &RemoteSession::Refused);
        QCOMPARE(session.Open(QStringLiteral("127.0.0.1"), server.Port(), "secret"), RemoteSession::OpenResult::Opened);
        session.Send("status", "secret");
        const auto auth = server.Receive();
        QVERIFY(auth);
        server.Write(answer == "own" ? Wire(auth->Id, SourcePacket::AuthResponse, {}) : answer);
        if (taken) {
            QVERIFY(ReceiveCommand(server, "status"));
            QVERIFY(session.Authenticated());
            QCOMPARE(refused.size(), 0);
        } else {
            QTRY_COMPARE(refused.size(), 1);
            QVERIFY(!server.Receive(200));
            QVERIFY(!session.Authenticated());
        }
    }

    // A password changed while logged in logs in again with it on the same connection; the reply
    // being read ends first.
    void logsInAgainWithAChangedPassword()
    {
        ScriptedTcpServer server;
        SourceSession session(ReplyReading::Whole);
        QSignalSpy completed(&session, &RemoteSession::ReplyComplete);
        QSignalSpy refused(&session, &RemoteSession::Refused);
        QVERIFY(LogIn(session, server, "secret"));
        QCOMPARE(session.Send("echo one", "secret"), SendResult::Sent);
        const auto one = ReceiveCommand(server, "echo one");
        QVERIFY(one);
        QCOMPARE(session.Send("echo two", "typo"), SendResult::Sent);
        QTRY_COMPARE(completed.size(), 1); // the first reply ended unanswered
        const auto auth = server.Receive();
        QVERIFY(auth);
        QCOMPARE(auth->Type, qint32(SourcePacket::Auth));
        QCOMPARE(auth->Body, QByteArray("typo"));
        session.Send("echo two again", "other"); // while that login waits for its answer
        // Output of the earlier command, typed as some servers type it, is no answer to the login.
        server.Write(Wire(one->commandId, SourcePacket::AuthResponse, "late output"));
        server.AnswerPassword(-1);
        QTRY_COMPARE(refused.size(), 1);
        QVERIFY(!server.Receive(200)); // both commands waited for the login, and are dropped
        QCOMPARE(session.CheckPassword("other"), SendResult::Sent); // the answer was to typo's login
        QCOMPARE(session.Send("echo three", "typo"), SendResult::PasswordRefused);
        QCOMPARE(session.Send("echo three", "secret"), SendResult::Sent);
        const auto again = server.Receive();
        QVERIFY(again);
        QCOMPARE(again->Body, QByteArray("secret"));
        server.AnswerPassword(again->Id);
        QVERIFY(ReceiveCommand(server, "echo three"));
        QCOMPARE(server.connections, 1);
    }

    // A server that takes the connection and closes it before it answers the password: what
    // servers do to an address they have banned.
    void saysAClosedConnectionMayBeABan()
    {
        ScriptedTcpServer server;
        SourceSession session(ReplyReading::Streamed);
        QSignalSpy closed(&session, &RemoteSession::Closed);
        QSignalSpy unreachable(&session, &SourceSession::Unreachable);
        QVERIFY(LogIn(session, server));
        server.peer->disconnectFromHost();
        QTRY_COMPARE(closed.size(), 1);
        QObject::connect(&server.server, &QTcpServer::newConnection, [&server] { server.peer->disconnectFromHost(); });
        session.Send("status", "secret");
        QTRY_COMPARE(closed.size(), 2);
        const QString ban = QStringLiteral("127.0.0.1:%1 closed the connection before it answered the password: "
                                           "servers do this to an address they have banned, for example after "
                                           "wrong passwords.")
                                .arg(server.Port());
        QCOMPARE(closed.last().first().toString(), ban);
        // The password went in the login the server closed on: it may have counted it as wrong.
        QCOMPARE(session.CheckPassword("secret"), SendResult::PasswordRefused);
        QCOMPARE(session.Send("status", "secret"), SendResult::PasswordRefused);
        QCOMPARE(session.Send("status", "other"), SendResult::Sent);
        QTRY_COMPARE(closed.size(), 3);

        // Before any password was answered, the same close is only the session's to weigh.
        SourceSession fresh(ReplyReading::Streamed);
        QSignalSpy freshUnreachable(&fresh, &SourceSession::Unreachable);
        QCOMPARE(fresh.Open(QStringLiteral("127.0.0.1"), server.Port(), "secret"), RemoteSession::OpenResult::Opened);
        QTRY_COMPARE(freshUnreachable.size(), 1);
        QCOMPARE(freshUnreachable.first().first().toString(), ban);
        QCOMPARE(freshUnreachable.first().last().value<SourceSession::Unreached>(),
                 SourceSession::Unreached::ClosedBeforeAnswer);
        QCOMPARE(unreachable.size(), 0);
    }

    // The server going, or sending what is no packet, ends the session with words for the user;
    // before it ever answered a password, the session only reports it unreachable.
    void saysWhyTheSessionEnded_data()
    {
        QTest::addColumn<QByteArray>("sent"); // after the login; empty: the server closes
        QTest::addColumn<QString>("why");     // %1: the server
        QTest::newRow("closed") << QByteArray() << QStringLiteral("%1 closed the connection.");
        QTest::newRow("garbage") << QByteArray("garbage!")
                                 << QStringLiteral(
                                        "The server sent a packet of 1651663207 bytes, where a packet holds 10 to "
                                        "65536, so it speaks no remote console known here; the session ends.");
        QTest::newRow("a body not ended") << Wire(1, 0, "ab").replace(QByteArray("ab\0\0", 4), QByteArray("abcd"))
                                          << QStringLiteral("The server sent a packet whose body does not end as the "
                                                            "protocol's do, so it speaks no remote console known "
                                                            "here; the session ends.");
    }
    void saysWhyTheSessionEnded()
    {
        QFETCH(QByteArray, sent);
        QFETCH(QString, why);
        ScriptedTcpServer server;
        SourceSession session(ReplyReading::Streamed);
        QSignalSpy closed(&session, &RemoteSession::Closed);
        QSignalSpy unreachable(&session, &SourceSession::Unreachable);
        QVERIFY(LogIn(session, server));
        if (sent.isEmpty())
            server.peer->disconnectFromHost();
        else
            server.Write(sent);
        QTRY_COMPARE(closed.size(), 1);
        if (why.contains(QLatin1String("%1")))
            why = why.arg(QStringLiteral("127.0.0.1:%1").arg(server.Port()));
        QCOMPARE(closed.first().first().toString(), why);
        QVERIFY(!session.IsOpen());
        QCOMPARE(unreachable.size(), 0);

        // The next command connects again.
        session.Send("status", "secret");
        QTRY_COMPARE(server.connections, 2);
        QVERIFY(session.IsOpen());
    }

    // A close with a command unanswered: the session connects again at once and sends the empty
    // packet alone. A server that closes at it is talked to without it from then on; one that
    // answers it, or has gone, closed for a reason of its own. Either way the log says that the
    // command got no output and may have run; nothing is sent again by itself.
    void findsWhetherTheServerDropsTheEmptyPacket_data()
    {
        QTest::addColumn<QString>("server"); // after the close: "drops", "mirrors", "silent" or "gone"
        QTest::addColumn<QStringList>("notes");
        const QString lost = QStringLiteral("The connection closed before any output of \"kick bot\" came. The "
                                            "server may have run it: send it again if need be.");
        QTest::newRow("a server that drops it")
            << "drops"
            << QStringList{"%1 closes the connection at the empty packet that marks the end of a command's output, "
                           "so this session sends commands without it: each output ends once 2 seconds pass "
                           "without more of it.",
                           lost};
        QTest::newRow("a server that went and came back")
            << "mirrors" << QStringList{"%1 closed the connection after a command; the session connected again.", lost};
        QTest::newRow("a server that answers nothing to it")
            << "silent" << QStringList{"%1 closed the connection after a command; the session connected again.", lost};
        QTest::newRow("a server that went for good") << "gone" << QStringList{"Cannot connect", lost};
    }
    void findsWhetherTheServerDropsTheEmptyPacket()
    {
        QFETCH(QString, server);
        QFETCH(QStringList, notes);
        ManualClock clock;
        ScriptedTcpServer tcp;
        const QString name = QStringLiteral("127.0.0.1:%1").arg(tcp.Port());
        SourceSession session(ReplyReading::Streamed);
        QStringList said;
        connect(&session, &RemoteSession::SessionNote, this, [&said](const QString &line) { said << line; });
        connect(&session, &RemoteSession::Closed, this, [&said](const QString &why) { said << why; });
        QSignalSpy text(&session, &RemoteSession::ReplyText);
        QVERIFY(LogIn(session, tcp));
        session.Send("kick bot", "secret");
        QVERIFY(ReceiveCommand(tcp, "kick bot"));
        if (server == "gone")
            tcp.server.close();
        tcp.peer->disconnectFromHost();
        if (server == "gone") {
            QTRY_COMPARE(said.size(), 2);
            QVERIFY2(said.first().startsWith(notes.first()), qPrintable(said.first()));
            QCOMPARE(said.last(), notes.last());
            return;
        }
        QTRY_COMPARE(tcp.connections, 2);
        const auto login = tcp.Receive();
        QVERIFY(login && login->Type == SourcePacket::Auth && login->Body == "secret");
        tcp.AnswerPassword(login->Id);
        const auto alone = tcp.Receive();
        QVERIFY(alone && alone->Type == SourcePacket::ResponseValue && alone->Body.isEmpty());
        session.Send("status", "secret"); // typed meanwhile: it waits for the answer
        QVERIFY(!tcp.Receive(100));
        if (server == "drops") {
            tcp.peer->disconnectFromHost();
            QTRY_COMPARE(tcp.connections, 3);
            const auto again = tcp.Receive();
            QVERIFY(again && again->Type == SourcePacket::Auth);
            tcp.AnswerPassword(again->Id);
        } else if (server == "mirrors") {
            tcp.Write(Wire(alone->Id, SourcePacket::ResponseValue, {}));
        } else {
            clock.Advance(SourceSession::EndPacketTestMs);
        }
        const auto status = tcp.Receive();
        QVERIFY(status && status->Type == SourcePacket::Command && status->Body == "status");
        const auto end = tcp.Receive(100);
        QCOMPARE(end.has_value(), server != "drops");
        for (QString &note : notes) {
            if (note.contains(QLatin1String("%1")))
                note = note.arg(name);
        }
        QCOMPARE(said, notes);
        // The output comes whole all the same.
        tcp.Write(Wire(status->Id, SourcePacket::ResponseValue, "hostname: practice\n"));
        QTRY_COMPARE(Joined(text), QByteArray("hostname: practice\n"));
    }

    void saysWhenTheServerCannotBeReachedAgain()
    {
        ScriptedTcpServer server;
        SourceSession session(ReplyReading::Streamed);
        QSignalSpy closed(&session, &RemoteSession::Closed);
        QVERIFY(LogIn(session, server));
        const quint16 port = server.Port();
        server.server.close();
        server.peer->disconnectFromHost();
        QTRY_COMPARE(closed.size(), 1);
        session.Send("status", "secret");
        QTRY_COMPARE(closed.size(), 2);
        QVERIFY2(closed.last().first().toString().startsWith(
                     QStringLiteral("Cannot connect to 127.0.0.1:%1 over TCP: ").arg(port)),
                 qPrintable(closed.last().first().toString()));
        QVERIFY(closed.last().first().toString().endsWith(". Check that the server is running."));
        QVERIFY(!session.AwaitsReply()); // the command that waited for the connection is dropped with it
    }

    void saysWhenThePasswordGoesUnanswered()
    {
        ScriptedTcpServer server;
        SourceSession session(ReplyReading::Streamed);
        session.SetSilenceSeconds(1);
        QSignalSpy silent(&session, &RemoteSession::Silent);
        QCOMPARE(session.Open(QStringLiteral("127.0.0.1"), server.Port(), "secret"), RemoteSession::OpenResult::Opened);
        QVERIFY(server.Receive());
        QTRY_COMPARE_WITH_TIMEOUT(silent.size(), 1, 3000);
        QCOMPARE(silent.first().first().value<RemoteSession::Silence>(), RemoteSession::Silence::Command);
    }

    // A session destroyed with its connection open goes quietly.
    void goesWithItsConnectionOpen()
    {
        ScriptedTcpServer server;
        auto *session = new SourceSession(ReplyReading::Streamed);
        QVERIFY(LogIn(*session, server));
        delete session;
        QTRY_VERIFY(!server.peer || server.peer->state() != QAbstractSocket::ConnectedState);
    }
};

// Which protocol a server speaks is found at Open: the challenge answered before the password
// would go over TCP makes the session UDP's, and the password never goes; the password taken over
// TCP makes it TCP's; a refused or silent TCP port leaves it on UDP. Commands sent meanwhile wait,
// then go.
class TestDetectingSession : public QObject
{
    Q_OBJECT

private slots:
    void usesUdpWhenTcpIsRefused()
    {
        LoopbackServer udp;
        ServerProtocols protocols;
        DetectingSession session(QStringLiteral("wsk"), ReplyReading::Streamed, nullptr, &protocols);
        QSignalSpy said(&session, &RemoteSession::SessionNote);
        QCOMPARE(session.Open(QStringLiteral("127.0.0.1"), udp.Port(), "secret"), RemoteSession::OpenResult::Opened);
        session.Send("status", "secret");
        QCOMPARE(udp.Receive(), QByteArray(4, '\xFF') + "challenge rcon");
        QElapsedTimer waited;
        waited.start();
        QCOMPARE(udp.Receive(), QByteArray(4, '\xFF') + "rcon  \"secret\" status");
        QVERIFY2(waited.elapsed() < DetectingSession::FindingMs, "a refused connection decides at once");
        QCOMPARE(session.Speaking(), ConsoleProtocol::Udp);
        QCOMPARE(said.size(), 0); // a GoldSrc session's log holds only what its server sent
        QCOMPARE(protocols.Spoken(QHostAddress::LocalHost, udp.Port()), std::nullopt); // nothing has answered yet
    }

    // The password goes over TCP only once the challenge has gone unanswered for the login's
    // wait; a server that answers it is a GoldSrc server, and whatever listens on its TCP port
    // never sees the password, nor a byte.
    void sendsThePasswordOnlyToARemoteConsole_data()
    {
        QTest::addColumn<QString>("challenge");  // answered at once, after the login's wait, or never
        QTest::addColumn<QByteArray>("tcpSays"); // on connection; "close" closes it
        QTest::addColumn<bool>("loginSent");
        QTest::addColumn<ConsoleProtocol>("speaking");
        QTest::newRow("challenge answered: a remote console on TCP")
            << "at once" << QByteArray() << false << ConsoleProtocol::Udp;
        QTest::newRow("challenge answered: another program on TCP")
            << "at once" << QByteArray("SSH-2.0-OpenSSH_9.2\r\n") << false << ConsoleProtocol::Udp;
        QTest::newRow("challenge unanswered: no remote console on TCP, its greeting")
            << "never" << QByteArray("SSH-2.0-OpenSSH_9.2\r\n") << false << ConsoleProtocol::Udp;
        QTest::newRow("challenge answered late: a program that closes at once")
            << "after the wait" << QByteArray("close") << false << ConsoleProtocol::Udp;
        QTest::newRow("challenge unanswered: the login after the wait")
            << "never" << QByteArray() << true << ConsoleProtocol::Tcp;
    }
    void sendsThePasswordOnlyToARemoteConsole()
    {
        QFETCH(QString, challenge);
        QFETCH(QByteArray, tcpSays);
        QFETCH(bool, loginSent);
        QFETCH(ConsoleProtocol, speaking);
        ManualClock clock;
        ServersOnOnePort servers;
        QVERIFY2(servers.Listening(), "the TCP port of the UDP server's number was taken as it was handed over");
        auto &[udp, tcp, protocols, session] = servers;
        QStringList heard;
        connect(&session, &RemoteSession::SessionNote, this, [&heard](const QString &line) { heard << line; });
        connect(&session, &RemoteSession::ReplyText, this,
                [&heard](const QByteArray &text, bool) { heard << QString::fromUtf8(text); });
        if (!tcpSays.isEmpty()) {
            QObject::connect(&tcp.server, &QTcpServer::newConnection, &tcp.server, [&tcp, tcpSays] {
                if (tcpSays == "close")
                    return tcp.peer->disconnectFromHost();
                tcp.Write(tcpSays);
            });
        }
        QVERIFY(servers.Open());
        const int armed = clock.Waiting();
        QCOMPARE(udp.Receive(), QByteArray(4, '\xFF') + "challenge rcon");
        QTRY_COMPARE(tcp.connections, 1);
        const QByteArray answer = QByteArray(4, '\xFF') + "challenge rcon 1234567\n" + '\0';
        if (challenge == "at once")
            udp.Reply(answer);
        if (challenge == "at once" || tcpSays.startsWith("SSH"))
            QTRY_VERIFY(session.Speaking());
        else
            QTRY_VERIFY(clock.Waiting() > armed); // connected: the login's wait has begun
        clock.Advance(DetectingSession::LoginWaitMs - 1);
        if (challenge == "after the wait") {
            udp.Reply(answer);
            QTRY_VERIFY(session.Speaking());
        }
        QVERIFY(!tcp.Receive(100));
        QCOMPARE(tcp.reader.Pending(), 0);
        clock.Advance(1);
        const auto login = tcp.Receive(loginSent ? 5000 : 200);
        QCOMPARE(login.has_value(), loginSent);
        if (login) {
            QCOMPARE(login->Type, SourcePacket::Auth);
            QCOMPARE(login->Body, QByteArray("secret"));
            tcp.AnswerPassword(login->Id);
            QVERIFY(ReceiveCommand(tcp, "status"));
            QCOMPARE(heard, QStringList{QStringLiteral("127.0.0.1:%1 answers over TCP, as Source servers do: this "
                                                       "session uses TCP.")
                                            .arg(udp.Port())});
        } else {
            QCOMPARE(tcp.reader.Pending(), 0);
            QTRY_VERIFY(!tcp.peer || tcp.peer->state() != QAbstractSocket::ConnectedState);
        }
        QCOMPARE(session.Speaking(), speaking);
        if (speaking != ConsoleProtocol::Udp)
            return;
        // The command held for the answer goes over UDP, after the challenge's own text.
        const QByteArray command = udp.Receive();
        QVERIFY2(command.endsWith("\"secret\" status"), command.constData());
        if (challenge != "never")
            QCOMPARE(heard, QStringList{QStringLiteral("challenge rcon 1234567\n")});
    }

    // Which protocol a server spoke is remembered for the run: the next session with it goes
    // straight there. Where it no longer answers so, the session finds out again.
    void remembersWhichProtocolAServerSpoke_data()
    {
        QTest::addColumn<ConsoleProtocol>("spoken");
        QTest::newRow("GoldSrc: no TCP connection at all") << ConsoleProtocol::Udp;
        QTest::newRow("Source: the login at once, no challenge") << ConsoleProtocol::Tcp;
    }
    void remembersWhichProtocolAServerSpoke()
    {
        QFETCH(ConsoleProtocol, spoken);
        ManualClock clock;
        ServersOnOnePort servers;
        QVERIFY2(servers.Listening(), "the TCP port of the UDP server's number was taken as it was handed over");
        auto &[udp, tcp, protocols, session] = servers;
        QVERIFY(servers.Open());
        const int armed = clock.Waiting();
        QCOMPARE(udp.Receive(), QByteArray(4, '\xFF') + "challenge rcon");
        if (spoken == ConsoleProtocol::Udp) {
            udp.Reply(QByteArray(4, '\xFF') + "challenge rcon 1234567\n" + '\0');
            QCOMPARE(udp.Receive(), QByteArray(4, '\xFF') + "rcon 1234567 \"secret\" status");
        } else {
            QTRY_VERIFY(clock.Waiting() > armed); // connected: the login's wait has begun
            clock.Advance(DetectingSession::LoginWaitMs);
            const auto login = tcp.Receive();
            QVERIFY(login);
            tcp.AnswerPassword(login->Id);
            QVERIFY(ReceiveCommand(tcp, "status"));
        }
        QTRY_COMPARE(session.Speaking(), spoken);
        QCOMPARE(protocols.Spoken(QHostAddress::LocalHost, udp.Port()), spoken);
        const int connections = tcp.connections;

        session.Close();
        QVERIFY(servers.Open());
        if (spoken == ConsoleProtocol::Udp) {
            QCOMPARE(session.Speaking(), ConsoleProtocol::Udp); // at once
            QCOMPARE(udp.Receive(), QByteArray(4, '\xFF') + "challenge rcon");
            QCOMPARE(udp.Receive(), QByteArray(4, '\xFF') + "rcon 1234567 \"secret\" status");
            QTest::qWait(100);
            QCOMPARE(tcp.connections, connections);
            // Silent before it spoke: the next session finds out again.
            clock.Advance(5000);
            QCOMPARE(protocols.Spoken(QHostAddress::LocalHost, udp.Port()), std::nullopt);
            return;
        }
        const auto login = tcp.Receive(); // the clock has not moved: no wait
        QVERIFY(login);
        QCOMPARE(login->Body, QByteArray("secret"));
        tcp.AnswerPassword(login->Id);
        QVERIFY(ReceiveCommand(tcp, "status"));
        QCOMPARE(udp.Receive(200), QByteArray()); // no challenge asked for
        // Refused over TCP: found out again, over UDP too.
        session.Close();
        tcp.server.close();
        QVERIFY(servers.Open());
        QCOMPARE(udp.Receive(), QByteArray(4, '\xFF') + "challenge rcon");
        QCOMPARE(protocols.Spoken(QHostAddress::LocalHost, udp.Port()), std::nullopt);
        QCOMPARE(udp.Receive(), QByteArray(4, '\xFF') + "rcon  \"secret\" status");
    }

    // A name is looked up once for both protocols, without blocking: what is sent meanwhile waits
    // and then goes in order; a lookup that takes a while is said; a name that names no computer
    // ends the session, as does a Close or another Open during the lookup, whose answer then
    // changes nothing.
    void looksANameUpWithoutWaiting_data()
    {
        QTest::addColumn<QString>("ending");
        QTest::newRow("found") << "found";
        QTest::newRow("no such name") << "not found";
        QTest::newRow("closed meanwhile") << "close";
        QTest::newRow("opened again meanwhile") << "open";
    }
    void looksANameUpWithoutWaiting()
    {
        QFETCH(QString, ending);
        ManualClock clock;
        ScriptedResolver resolver;
        LoopbackServer udp; // its TCP number refuses connections
        ServerProtocols protocols;
        DetectingSession session(QStringLiteral("wsk"), ReplyReading::Streamed, nullptr, &protocols);
        QSignalSpy said(&session, &RemoteSession::SessionNote);
        QSignalSpy failed(&session, &RemoteSession::OpenFailed);
        const QString name = QStringLiteral("slow.example");
        QCOMPARE(session.Open(name, udp.Port(), "secret"), RemoteSession::OpenResult::Opened);
        QVERIFY(session.LookingUp());
        QVERIFY(session.IsOpen());
        QCOMPARE(session.ServerName(), QStringLiteral("slow.example:%1").arg(udp.Port()));
        QCOMPARE(session.Send("echo one", "secret"), SendResult::Sent);
        QCOMPARE(session.Send("echo two", "secret"), SendResult::Sent);
        clock.Advance(DetectingSession::LookupNoteMs - 1);
        QCOMPARE(said.size(), 0);
        clock.Advance(1);
        QCOMPARE(said.size(), 1);
        QCOMPARE(said.first().first().toString(),
                 QStringLiteral("Looking up slow.example: what is sent waits until its address is known."));
        QCOMPARE(udp.Receive(100), QByteArray()); // nothing goes before the address is known

        if (ending == "close")
            session.Close();
        if (ending == "open")
            QCOMPARE(session.Open(QStringLiteral("other.example"), udp.Port(), "secret"),
                     RemoteSession::OpenResult::Opened);
        resolver.Answer(name, ending == "not found" ? QHostAddress() : QHostAddress::LocalHost);
        QCOMPARE(resolver.Asked.first(), name);
        if (ending == "close" || ending == "open") {
            QCOMPARE(udp.Receive(200), QByteArray());
            QCOMPARE(failed.size(), 0);
            QCOMPARE(session.IsOpen(), ending == "open");
            return;
        }
        QVERIFY(!session.LookingUp());
        if (ending == "not found") {
            QCOMPARE(failed.size(), 1);
            QCOMPARE(failed.first().at(0).value<RemoteSession::OpenResult>(), RemoteSession::OpenResult::HostNotFound);
            QCOMPARE(failed.first().at(1).toString(),
                     QStringLiteral("Cannot find the server slow.example: no computer of that name is known. Check "
                                    "the address. The commands given meanwhile were not sent."));
            QVERIFY(!session.IsOpen());
            QCOMPARE(udp.Receive(200), QByteArray());
            return;
        }
        QCOMPARE(resolver.Asked, QStringList{name}); // one lookup, for UDP and TCP both
        QCOMPARE(udp.Receive(), QByteArray(4, '\xFF') + "challenge rcon");
        QCOMPARE(udp.Receive(), QByteArray(4, '\xFF') + "rcon  \"secret\" echo one");
        QCOMPARE(udp.Receive(), QByteArray(4, '\xFF') + "rcon  \"secret\" echo two");
        QCOMPARE(failed.size(), 0);
    }

    void looksNoAddressUp()
    {
        ScriptedResolver resolver;
        LoopbackServer udp;
        ServerProtocols protocols;
        DetectingSession session(QStringLiteral("wsk"), ReplyReading::Streamed, nullptr, &protocols);
        QCOMPARE(session.Open(QStringLiteral(" 127.0.0.1 "), udp.Port(), "secret"), RemoteSession::OpenResult::Opened);
        QVERIFY(!session.LookingUp());
        QCOMPARE(udp.Receive(), QByteArray(4, '\xFF') + "challenge rcon");
        QCOMPARE(session.Open(QStringLiteral("  "), udp.Port(), "secret"), RemoteSession::OpenResult::HostNotFound);
        QCOMPARE(resolver.Asked, QStringList());
    }

    // A Source server that has banned this address takes the connection and closes it unanswered,
    // and has no UDP: that is said, and the session ends, rather than read as a GoldSrc server
    // that does not answer. A server of both that banned the address says so over UDP, in its words.
    void saysABanForWhatItIs_data()
    {
        QTest::addColumn<bool>("udpAnswers");
        QTest::newRow("TCP alone") << false;
        QTest::newRow("both, the ban said over UDP") << true;
    }
    void saysABanForWhatItIs()
    {
        QFETCH(bool, udpAnswers);
        ServersOnOnePort servers;
        QVERIFY2(servers.Listening(), "the TCP port of the UDP server's number was taken as it was handed over");
        auto &[udp, tcp, protocols, session] = servers;
        QObject::connect(&tcp.server, &QTcpServer::newConnection, [&tcp] { tcp.peer->disconnectFromHost(); });
        QSignalSpy said(&session, &RemoteSession::SessionNote);
        QSignalSpy closed(&session, &RemoteSession::Closed);
        QSignalSpy refused(&session, &RemoteSession::Refused);
        QVERIFY(servers.Open());
        QCOMPARE(udp.Receive(), QByteArray(4, '\xFF') + "challenge rcon");
        const QString name = QStringLiteral("127.0.0.1:%1").arg(udp.Port());
        if (!udpAnswers) {
            QTRY_COMPARE_WITH_TIMEOUT(closed.size(), 1, DetectingSession::FindingMs + 3000);
            QCOMPARE(closed.first().first().toString(),
                     name + " closed the connection before it answered the password: servers do this to an "
                            "address they have banned, for example after wrong passwords.");
            QCOMPARE(said.size(), 0);
            QCOMPARE(udp.Receive(200), QByteArray()); // the command held for the answer went nowhere
            return;
        }
        QTRY_COMPARE(tcp.connections, 1);
        udp.Reply(Fixture("real-engines/2027-01/rehlds-banned-after-wrong-polls/001.bin"));
        QTRY_COMPARE(refused.size(), 1);
        QCOMPARE(session.Speaking(), ConsoleProtocol::Udp);
        QCOMPARE(said.size(), 0);
        const auto ban = refused.first().first().value<ServerRefusal>();
        QCOMPARE(ban.What, ServerRefusal::Kind::Ban);
        QCOMPARE(ban.Words, QByteArray("You have been banned from this server."));
        QCOMPARE(session.Send("status", "another"), SendResult::Banned);
        QCOMPARE(closed.size(), 0);
    }

    // A Close that comes in the event pass of Open's challenge request ends the session there: no
    // TCP connection is opened after it, and nothing is said of a protocol.
    void staysClosedWhenClosedDuringOpen()
    {
        ServersOnOnePort servers;
        QVERIFY2(servers.Listening(), "the TCP port of the UDP server's number was taken as it was handed over");
        auto &[udp, tcp, protocols, session] = servers;
        QSignalSpy said(&session, &RemoteSession::SessionNote);
        QTimer::singleShot(0, &session, [&session] { session.Close(); });
        QCOMPARE(session.Open(QStringLiteral("127.0.0.1"), udp.Port(), "secret"), RemoteSession::OpenResult::Opened);
        QVERIFY(!session.IsOpen());
        QTest::qWait(200);
        QCOMPARE(tcp.connections, 0);
        QCOMPARE(said.size(), 0);
    }

    // Nothing over TCP and no answer to the challenge: nothing answers there, which is said as
    // such. Once the server has spoken over UDP, a later challenge's silence is only that.
    void saysWhenNothingAnswers_data()
    {
        QTest::addColumn<bool>("commandFirst"); // a command sent before the challenge's silence ran out
        QTest::newRow("after the challenge") << false;
        QTest::newRow("after a command sent sooner") << true;
    }
    void saysWhenNothingAnswers()
    {
        QFETCH(bool, commandFirst);
        ManualClock clock;
        LoopbackServer udp; // its TCP number refuses connections
        ServerProtocols protocols;
        DetectingSession session(QStringLiteral("wsk"), ReplyReading::Streamed, nullptr, &protocols);
        QSignalSpy silent(&session, &RemoteSession::Silent);
        QSignalSpy text(&session, &RemoteSession::ReplyText);
        QCOMPARE(session.Open(QStringLiteral("127.0.0.1"), udp.Port(), "secret"), RemoteSession::OpenResult::Opened);
        QCOMPARE(udp.Receive(), QByteArray(4, '\xFF') + "challenge rcon");
        QTRY_COMPARE(session.Speaking(), ConsoleProtocol::Udp); // the refused connection decided it
        if (commandFirst) {
            clock.Advance(1000);
            session.Send("status", "secret");
            QVERIFY(!udp.Receive().isEmpty());
        }
        clock.Advance(5000);
        QCOMPARE(silent.size(), 1);
        QCOMPARE(silent.first().first().value<RemoteSession::Silence>(), RemoteSession::Silence::Nowhere);
        if (commandFirst)
            return;

        session.Send("status", "secret");
        QVERIFY(!udp.Receive().isEmpty());
        udp.Reply(Fixture("real-engines/2027-01/rehlds-no-challenge-after-restart/001.bin"));
        QTRY_COMPARE(text.size(), 1); // the reply is being read
        clock.Advance(ReplyAssembler::QuietGapMs);
        QCOMPARE(udp.Receive(), QByteArray(4, '\xFF') + "challenge rcon"); // renewed, then unanswered
        clock.Advance(5000);
        QCOMPARE(silent.size(), 2);
        QCOMPARE(silent.last().first().value<RemoteSession::Silence>(), RemoteSession::Silence::Challenge);
    }

    void usesTcpWhenTheServerTakesThePassword_data()
    {
        QTest::addColumn<bool>("accepted");
        QTest::newRow("password taken") << true;
        QTest::newRow("password refused") << false;
    }
    void usesTcpWhenTheServerTakesThePassword()
    {
        QFETCH(bool, accepted);
        ServersOnOnePort servers(ReplyReading::Whole);
        QVERIFY2(servers.Listening(), "the TCP port of the UDP server's number was taken as it was handed over");
        auto &[udp, tcp, protocols, session] = servers;
        QSignalSpy said(&session, &RemoteSession::SessionNote);
        QSignalSpy completed(&session, &RemoteSession::ReplyComplete);
        QSignalSpy refused(&session, &RemoteSession::Refused);
        QVERIFY(servers.Open());
        const auto auth = tcp.Receive();
        QVERIFY(auth);
        tcp.AnswerPassword(accepted ? auth->Id : -1);
        QTRY_VERIFY(!said.isEmpty());
        const QString server = QStringLiteral("127.0.0.1:%1").arg(udp.Port());
        QCOMPARE(said.first().first().toString(),
                 server + " answers over TCP, as Source servers do: this session uses TCP.");
        if (!accepted) {
            QTRY_COMPARE(refused.size(), 1);
            QCOMPARE(refused.first().first().value<ServerRefusal>().What, ServerRefusal::Kind::Password);
            QVERIFY(!tcp.Receive(200)); // the held command is not run, nor the password tried again
            QCOMPARE(session.Send("status", "secret"), SendResult::PasswordRefused);
            QCOMPARE(said.size(), 1);
        } else {
            const auto sent = ReceiveCommand(tcp, "status");
            QVERIFY(sent);
            tcp.Write(Wire(sent->commandId, 0, "hostname: Practice\n") + ReplyEnd(sent->endId));
            QTRY_COMPARE(completed.size(), 1);
        }
        // UDP carried the challenge request only.
        QCOMPARE(udp.Receive(), QByteArray(4, '\xFF') + "challenge rcon");
        QCOMPARE(udp.Receive(200), QByteArray());
    }
};

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    TestSourceSession source;
    TestDetectingSession detecting;
    return QTest::qExec(&source, argc, argv) | QTest::qExec(&detecting, argc, argv);
}

#include "test_sourcesession.moc"
