#include "builtprogram.h"
#include "detachedprocess.h"
#include "platformcases.h"
#include "practiceserver.h"
#include "scriptedtcpserver.h"

#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUdpSocket>

#include <functional>

// The command-line client as a script runs it, against the practice server in this process:
// its standard output, its messages and its exit status.
class TestCli : public QObject
{
    Q_OBJECT

private slots:
    void AnswersEveryCommandInOrder_data();
    void AnswersEveryCommandInOrder();
    void RefusedPasswordGoesNoMore_data();
    void RefusedPasswordGoesNoMore();
    void EndsWithTheStatusOfWhatFailed_data();
    void EndsWithTheStatusOfWhatFailed();
    void EndsAtWhatNoRemoteConsoleSends();
    void StopsAtACommandThatCannotGo_data();
    void StopsAtACommandThatCannotGo();
    void ReadsCommandsFromStandardInput();
    void ClosedStandardOutputEndsQuietly();
    void ReadsThePasswordFile();
    void AsksOnTheTerminal();
    void PasswordIsNotOnTheCommandLine();
};

namespace {

const QByteArray Password("practice-secret");

using Finished = FinishedProcess;

// The environment of a cron job: no password unless given.
QProcessEnvironment ScriptEnvironment(const QByteArray &password = Password)
{
    return ClientEnvironment(password);
}

QString Client()
{
    return BuiltProgram("rcon-cli" KESTROW_EXE_SUFFIX);
}

// Runs the program to its end while this process's event loop serves the practice server.
Finished Run(const QString &program, const QStringList &arguments, const QProcessEnvironment &environment,
             const QByteArray &input = {}, const std::function<void(QProcess &)> &whileRunning = {})
{
    return RunToEnd(program, arguments, environment, input, whileRunning);
}

Finished RunClient(const QStringList &arguments, const QProcessEnvironment &environment = ScriptEnvironment(),
                   const QByteArray &input = {}, const std::function<void(QProcess &)> &whileRunning = {})
{
    return Run(Client(), arguments, environment, input, whileRunning);
}

struct ServerWays {
    ServerStyle style = ServerStyle::Rehlds;
    bool printHeader = false;
    ServerProtocol protocol = ServerProtocol::Udp;
};

void AddServerRows()
{
    QTest::addColumn<int>("style");
    QTest::addColumn<bool>("printHeader");
    QTest::addColumn<int>("served");
    QTest::addColumn<QString>("asked");

    const int rehlds = static_cast<int>(ServerStyle::Rehlds);
    const int xash = static_cast<int>(ServerStyle::Xash);
    const int udp = static_cast<int>(ServerProtocol::Udp);
    const int tcp = static_cast<int>(ServerProtocol::Tcp);
    const int both = static_cast<int>(ServerProtocol::Both);
    QTest::newRow("rehlds, auto") << rehlds << false << udp << "auto";
    QTest::newRow("rehlds, udp") << rehlds << false << udp << "udp";
    QTest::newRow("rehlds print header, auto") << rehlds << true << udp << "auto";
    QTest::newRow("xash, auto") << xash << false << udp << "auto";
    QTest::newRow("xash, udp") << xash << false << udp << "udp";
    QTest::newRow("source, auto") << rehlds << false << tcp << "auto";
    QTest::newRow("source, tcp") << rehlds << false << tcp << "tcp";
    QTest::newRow("both protocols, auto") << rehlds << false << both << "auto";
    QTest::newRow("both protocols, udp") << rehlds << false << both << "udp";
}

std::unique_ptr<PracticeServer> StartServer()
{
    QFETCH(int, style);
    QFETCH(bool, printHeader);
    QFETCH(int, served);
    PracticeServerOptions options;
    options.password = Password;
    options.style = static_cast<ServerStyle>(style);
    options.printHeader = printHeader;
    options.protocol = static_cast<ServerProtocol>(served);
    auto server = std::make_unique<PracticeServer>(options);
    if (!server->Start())
        return nullptr;
    return server;
}

QString AddressOf(const PracticeServer &server)
{
    return QStringLiteral("127.0.0.1:%1").arg(server.Port());
}

// The passwords the server read: TCP logins, and command datagrams with the challenge it gave (one
// sent before the challenge's answer came is refused unread, and goes again with it).
qsizetype PasswordsRead(const PracticeServer &server)
{
    const quint32 challenge = server.ChallengeFor(QHostAddress::LocalHost);
    const QByteArray start =
        "\xff\xff\xff\xffrcon " + (challenge == 0 ? QByteArray() : QByteArray::number(challenge) + ' ');
    qsizetype read = server.ReceivedLogins().size();
    for (const QByteArray &datagram : server.ReceivedDatagrams())
        read += datagram.startsWith(start);
    return read;
}

} // namespace

void TestCli::AnswersEveryCommandInOrder_data()
{
    AddServerRows();
}

// Each reply whole and in the order of the commands, nothing else on standard output, nothing on
// standard error: cvarlist's reply is split over datagrams (and packets) and comes out whole.
void TestCli::AnswersEveryCommandInOrder()
{
    QFETCH(QString, asked);
    const auto server = StartServer();
    QVERIFY(server);
    const Finished run = RunClient(
        {"--protocol", asked, AddressOf(*server), "status", "users", "echo first", "echo  second", "cvarlist"});
    QVERIFY(run.ran);
    QCOMPARE(run.err, QByteArray());
    QCOMPARE(run.status, 0);
    const QString out = QString::fromUtf8(run.out);
    const QStringList inOrder{"map", "users", "first", "second", "sv_cvar_0000", "sv_cvar_0119"};
    qsizetype at = 0;
    for (const QString &text : inOrder) {
        const qsizetype found = out.indexOf(text, at);
        QVERIFY2(found >= 0, qPrintable(QString("%1 missing after %2 in:\n%3").arg(text).arg(at).arg(out)));
        at = found + text.size();
    }
    QCOMPARE(out.count("sv_cvar_"), 120);
    QVERIFY(out.endsWith("\n"));
    QVERIFY2(!out.contains("challenge"), "the challenge's answer is no reply");
    QVERIFY2(!out.contains('\xff') && !out.contains(QChar(0xff)), "framing on standard output");
    QCOMPARE(server->AcceptedCommands().size(), 5);
}

void TestCli::RefusedPasswordGoesNoMore_data()
{
    AddServerRows();
}

// Servers ban an address after a few wrong passwords: one refusal ends the run.
void TestCli::RefusedPasswordGoesNoMore()
{
    QFETCH(QString, asked);
    const auto server = StartServer();
    QVERIFY(server);
    const Finished run = RunClient({"--protocol", asked, AddressOf(*server), "echo one", "echo two", "echo three"},
                                   ScriptEnvironment("wrong"));
    QVERIFY(run.ran);
    QCOMPARE(run.status, 3);
    QCOMPARE(run.out, QByteArray());
    QVERIFY2(run.err.contains("refused the password") && run.err.contains("Nothing more is sent with it."),
             run.err.constData());
    QCOMPARE(PasswordsRead(*server), 1);
    QVERIFY(server->AcceptedCommands().isEmpty());
}

void TestCli::EndsWithTheStatusOfWhatFailed_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("said");

    // A silent UDP port (a socket of this test that never answers), where TCP refuses.
    QTest::newRow("dead port, auto") << QStringList{"--timeout", "1", "DEAD", "status"} << 4
                                     << "nothing answered at 127.0.0.1:";
    QTest::newRow("dead port, udp") << QStringList{"--protocol", "udp", "--timeout", "1", "DEAD", "status"} << 4
                                    << "nothing answered at 127.0.0.1:";
    QTest::newRow("dead port, tcp") << QStringList{"--protocol", "tcp", "--timeout", "1", "DEAD", "status"} << 4
                                    << "Cannot connect to 127.0.0.1:";
    // A label longer than 63 bytes is no name: refused without asking a name server.
    QTest::newRow("name that does not resolve")
        << QStringList{QString(64, 'a') + ".example", "status"} << 5 << "annot find the server aaaa";
    QTest::newRow("no arguments") << QStringList{} << 2 << "see rcon-cli --help";
    QTest::newRow("password argument") << QStringList{"--password", "x", "DEAD", "status"} << 2
                                       << "takes no password on the command line";
}

void TestCli::EndsWithTheStatusOfWhatFailed()
{
    QFETCH(QStringList, arguments);
    QUdpSocket silent;
    QVERIFY(silent.bind(QHostAddress::LocalHost, 0));
    arguments.replaceInStrings("DEAD", QStringLiteral("127.0.0.1:%1").arg(silent.localPort()));
    const Finished run = RunClient(arguments);
    QVERIFY(run.ran);
    QCOMPARE(run.out, QByteArray());
    QTEST(run.status, "status");
    QFETCH(QString, said);
    QVERIFY2(QString::fromUtf8(run.err).contains(said), run.err.constData());
}

// A server that took the password and then sends a packet shorter than any packet: status 1,
// after the reply before it.
void TestCli::EndsAtWhatNoRemoteConsoleSends()
{
    ScriptedTcpServer server;
    const Finished run = RunClient(
        {"--protocol", "tcp", QStringLiteral("127.0.0.1:%1").arg(server.Port()), "echo one", "echo two", "echo three"},
        ScriptEnvironment(), {}, [&server](QProcess &) {
            const std::optional<SourcePacket> login = server.Receive(20000);
            QVERIFY(login);
            server.AnswerPassword(login->Id);
            const std::optional<SourcePacket> first = server.Receive(20000);
            QVERIFY(first);
            server.Write(Wire(first->Id, 0, "one\n"));
            if (const std::optional<SourcePacket> end = server.Receive(); end && end->Body.isEmpty())
                server.Write(Wire(end->Id, 0, {}));
            const std::optional<SourcePacket> second = server.Receive(20000);
            QVERIFY(second);
            server.Write(QByteArray("\x03\x00\x00\x00"
                                    "abc",
                                    7));
        });
    QVERIFY(run.ran);
    QCOMPARE(run.status, 1);
    QCOMPARE(run.out, "one\n");
    QVERIFY2(run.err.contains("speaks no remote console known here"), run.err.constData());
}

void TestCli::StopsAtACommandThatCannotGo_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("said");

    QTest::newRow("a character outside the code page") << QString::fromUtf8("say Женя") << "\"Ж\" (U+0416)";
    QTest::newRow("past what the server takes") << "say " + QString(600, 'x') << "too long for this server";
}

// What the server cannot receive is said, never sent as '?' or cut: the run ends there with
// status 2, after the commands before it.
void TestCli::StopsAtACommandThatCannotGo()
{
    QFETCH(QString, command);
    PracticeServerOptions options;
    options.password = Password;
    PracticeServer server(options);
    QVERIFY(server.Start());
    const Finished run = RunClient({"--protocol", "udp", AddressOf(server), "echo before", command, "echo after"});
    QVERIFY(run.ran);
    QCOMPARE(run.status, 2);
    QCOMPARE(run.out, "before \n");
    QFETCH(QString, said);
    QVERIFY2(QString::fromUtf8(run.err).startsWith("rcon-cli: Not sent: ") && QString::fromUtf8(run.err).contains(said),
             run.err.constData());
    QCOMPARE(server.AcceptedCommands(), QList<QByteArray>{"echo before"});
}

// One command a line, as it comes; blank lines send nothing, CR LF ends a line too.
void TestCli::ReadsCommandsFromStandardInput()
{
    PracticeServerOptions options;
    options.password = Password;
    PracticeServer server(options);
    QVERIFY(server.Start());
    const Finished run = RunClient({AddressOf(server), "-"}, ScriptEnvironment(), "echo one\r\n\r\n  \necho two");
    QVERIFY(run.ran);
    QCOMPARE(run.err, QByteArray());
    QCOMPARE(run.status, 0);
    QCOMPARE(run.out, "one \ntwo \n");
    QCOMPARE(server.AcceptedCommands(), (QList<QByteArray>{"echo one", "echo two"}));
}

// A reader that has what it wanted (head -1) ends the run without a word, not with a signal. The
// reader here has ended before the client starts: its first reply meets a pipe nobody reads.
void TestCli::ClosedStandardOutputEndsQuietly()
{
    PracticeServerOptions options;
    options.password = Password;
    PracticeServer server(options);
    QVERIFY(server.Start());
    QProcess client;
    QProcess gone;
    client.setStandardOutputProcess(&gone);
    client.setProcessEnvironment(ScriptEnvironment());
    gone.start(Client(), {"--version"});
    QVERIFY(gone.waitForFinished());
    client.start(Client(), {AddressOf(server), "status", "cvarlist", "status"});
    QVERIFY(client.waitForStarted());
    QEventLoop loop;
    connect(&client, &QProcess::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    loop.exec();
    QCOMPARE(client.state(), QProcess::NotRunning);
    QCOMPARE(client.exitStatus(), QProcess::NormalExit); // not ended by SIGPIPE
    QCOMPARE(client.readAllStandardError(), QByteArray());
    QCOMPARE(client.exitCode(), 0);
    QCOMPARE(server.AcceptedCommands().size(), 1);
}

// The file's first line is the password, and RCON_PASSWORD gives way to it.
void TestCli::ReadsThePasswordFile()
{
    PracticeServerOptions options;
    options.password = Password;
    PracticeServer server(options);
    QVERIFY(server.Start());
    QTemporaryDir folder;
    QFile file(folder.filePath("rcon-password"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(Password + "\nnot the password\n");
    file.close();
    QVERIFY(file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    const Finished run = RunClient({"--password-file", file.fileName(), AddressOf(server), "echo from file"},
                                   ScriptEnvironment("wrong"));
    QVERIFY(run.ran);
    QCOMPARE(run.err, QByteArray());
    QCOMPARE(run.status, 0);
    QCOMPARE(run.out, "from file \n");

    const Finished missing = RunClient({"--password-file", folder.filePath("none"), AddressOf(server), "status"});
    QCOMPARE(missing.status, 2);
    QVERIFY2(missing.err.contains("cannot read the password file"), missing.err.constData());
    QCOMPARE(server.AcceptedCommands().size(), 1);
}

// Asked on the controlling terminal without echo; with no terminal and no password, status 2.
void TestCli::AsksOnTheTerminal()
{
    PracticeServerOptions options;
    options.password = Password;
    PracticeServer server(options);
    QVERIFY(server.Start());
    const Finished none = RunClient({AddressOf(server), "status"}, ScriptEnvironment(QByteArray()));
    QCOMPARE(none.status, 2);
    QVERIFY2(none.err.contains("no terminal to ask on; set RCON_PASSWORD or give --password-file"),
             none.err.constData());
    QVERIFY(server.ReceivedDatagrams().isEmpty());

    // util-linux's script gives the client a terminal of its own, and passes on what is written to it.
    const QString script = QStandardPaths::findExecutable("script");
    if (script.isEmpty())
        QSKIP("util-linux's script is not installed: no terminal to type the password on");
    const QString line = QStringLiteral("'%1' %2 'echo typed'").arg(Client(), AddressOf(server));
    const Finished typed =
        Run(script, {"-qec", line, "/dev/null"}, ScriptEnvironment(QByteArray()), {}, [](QProcess &process) {
            QByteArray shown;
            QTRY_VERIFY_WITH_TIMEOUT((shown += process.readAllStandardOutput()).contains("Password for "), 20000);
            process.write(Password + "\n");
        });
    QVERIFY(typed.ran);
    QCOMPARE(typed.status, 0);
    QVERIFY2(typed.out.contains("typed"), typed.out.constData());
    QVERIFY2(!typed.out.contains(Password), "the password was echoed");
    QCOMPARE(server.AcceptedCommands(), QList<QByteArray>{"echo typed"});
}

// Whoever lists this computer's processes sees the command line, never the password.
void TestCli::PasswordIsNotOnTheCommandLine()
{
    if (const QString why = WhyNoReadableCommandLine(); !why.isEmpty())
        QSKIP(qPrintable(why));
    QUdpSocket silent;
    QVERIFY(silent.bind(QHostAddress::LocalHost, 0));
    QByteArray commandLine;
    const Finished run = RunClient(
        {"--protocol", "udp", "--timeout", "2", QStringLiteral("127.0.0.1:%1").arg(silent.localPort()), "status"},
        ScriptEnvironment(), {}, [&](QProcess &process) {
            QVERIFY(silent.waitForReadyRead(10000)); // the client is talking
            QFile proc(QStringLiteral("/proc/%1/cmdline").arg(process.processId()));
            if (proc.open(QIODevice::ReadOnly))
                commandLine = proc.readAll();
        });
    QCOMPARE(run.status, 4);
    QVERIFY(commandLine.contains("status"));
    QVERIFY(!commandLine.contains(Password));
}

QTEST_GUILESS_MAIN(TestCli)
#include "test_cli.moc"
