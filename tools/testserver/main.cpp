#include "practiceserver.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>
#include <QTextStream>

#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>

namespace {

// The exit statuses the manual page lists.
constexpr int CannotListen = 1;
constexpr int BadCommandLine = 2;
constexpr int PortInUse = 3;

constexpr int MostSlots = 64;

struct CommandLine {
    QCommandLineOption port{QStringLiteral("port"),
                            QStringLiteral("Port number, the same for UDP and TCP; 0 lets the system pick."),
                            QStringLiteral("port"), QStringLiteral("27015")};
    QCommandLineOption protocol{
        QStringLiteral("protocol"),
        QStringLiteral("Which remote-console protocols to speak: udp (the challenge protocol, in the ways of "
                       "--style), tcp (the TCP protocol of Source servers) or both, on the one port number."),
        QStringLiteral("protocols"), QStringLiteral("both")};
    QCommandLineOption password{QStringLiteral("password"),
                                QStringLiteral("Remote-console password (or RCON_TESTSERVER_PASSWORD); required."),
                                QStringLiteral("password")};
    QCommandLineOption players{QStringLiteral("players"), QStringLiteral("Number of fake players."),
                               QStringLiteral("count"), QStringLiteral("3")};
    QCommandLineOption header{QStringLiteral("header"),
                              QStringLiteral("Reply header of the rehlds style: l (as real servers) or print."),
                              QStringLiteral("style"), QStringLiteral("l")};
    QCommandLineOption style{
        QStringLiteral("style"),
        QStringLiteral("Which engine to behave as over UDP: rehlds (ReHLDS: challenges, 'l' replies flushed every 1399 "
                       "characters) or xash (Xash3D FWGS: no challenge, one datagram per line, no users command)."),
        QStringLiteral("engine"), QStringLiteral("rehlds")};
    QCommandLineOption echoUnknown{
        QStringLiteral("echo-unknown"),
        QStringLiteral("Answer an unknown command with \"Unknown command: <name>\" instead of the empty reply "
                       "ReHLDS gives (rehlds style).")};
    QCommandLineOption bots{QStringLiteral("bots"),
                            QStringLiteral("Number of bots: status lists them, users never does."),
                            QStringLiteral("count"), QStringLiteral("0")};
    QCommandLineOption connecting{
        QStringLiteral("connecting"),
        QStringLiteral("Number of clients still connecting: users and the xash status list them, the rehlds status "
                       "only counts them."),
        QStringLiteral("count"), QStringLiteral("0")};
    QCommandLineOption restartAfter{
        QStringLiteral("restart-after"),
        QStringLiteral("Forget every challenge after this many accepted commands, as a restarted server does; "
                       "0: never."),
        QStringLiteral("count"), QStringLiteral("0")};
    QCommandLineOption banAfter{
        QStringLiteral("ban-after"),
        QStringLiteral("Ban an address for the rest of the run after this many wrong remote-console passwords from it "
                       "within 30 seconds, over UDP and TCP together (ReHLDS bans after 5); 0: never."),
        QStringLiteral("count"), QStringLiteral("0")};
    QCommandLineOption loginIdZero{
        QStringLiteral("login-id-zero"),
        QStringLiteral("Over TCP, answer a taken login with id 0 instead of the request's id, as the test server of "
                       "the Go module github.com/gorcon/rcon does.")};
    QCommandLineOption keepOpenAfterRefusal{
        QStringLiteral("keep-open-after-refusal"),
        QStringLiteral("Over TCP, keep a connection open after a wrong password, so that the client can log in again "
                       "on it; until it does, its other packets go unanswered.")};
    QCommandLineOption tcpLoginWrites{
        QStringLiteral("tcp-login-writes"),
        QStringLiteral("Over TCP, send the empty response value and the login answer in 1 write, or in 2 (real "
                       "servers do both)."),
        QStringLiteral("writes"), QStringLiteral("1")};
    QCommandLineOption noMirror{
        QStringLiteral("no-mirror"),
        QStringLiteral("Over TCP, leave the client's empty response-value packet unanswered instead of sending it "
                       "back (with a packet holding 00 00 00 01).")};
    QCommandLineOption outputType{
        QStringLiteral("output-type"),
        QStringLiteral("Over TCP, the packet type of command output: 0 (Source servers) or 2, which ends each output "
                       "with an empty type-2 packet (another game's server on the same format)."),
        QStringLiteral("type"), QStringLiteral("0")};
    QCommandLineOption dropOnEmptyPacket{
        QStringLiteral("drop-on-empty-packet"),
        QStringLiteral("Over TCP, close the connection at a packet of type 0 from the client, as a server that takes "
                       "no such packet does; what the same read asked for goes unanswered.")};
    QCommandLineOption outputGap{
        QStringLiteral("output-gap"),
        QStringLiteral("Over TCP, send a command's output packets one every so many milliseconds instead of all at "
                       "once; 0: at once."),
        QStringLiteral("ms"), QStringLiteral("0")};
};

// Messages name the program as it was started, without its folder: kestrow-testserver once
// installed, rcon-testserver in the build. argv[0] is cut to that name, as Qt's usage line reads
// it from there.
QString NameAsStarted(int argc, char *argv[])
{
    if (argc < 1 || argv[0] == nullptr || argv[0][0] == '\0')
        return QStringLiteral("rcon-testserver");
    if (char *slash = std::strrchr(argv[0], '/'); slash != nullptr && slash[1] != '\0')
        argv[0] = slash + 1;
    return QFileInfo(QString::fromLocal8Bit(argv[0])).fileName();
}

// A value as a message quotes it; an empty one shows as ''.
QString Shown(const QString &value)
{
    return value.isEmpty() ? QStringLiteral("''") : value;
}

// A whole number from 0 to most, in digits only.
std::optional<int> WholeNumber(const QString &text, int most)
{
    if (text.isEmpty() || !std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
        return std::nullopt;
    bool ok = false;
    const qlonglong value = text.toLongLong(&ok);
    if (!ok || value > most)
        return std::nullopt;
    return static_cast<int>(value);
}

// The options the command line gives, or what is wrong with it.
std::optional<QString> ReadOptions(const QCommandLineParser &parser, const CommandLine &line,
                                   PracticeServerOptions &options)
{
    if (!parser.positionalArguments().isEmpty())
        return QStringLiteral("takes options only, not %1; see --help").arg(parser.positionalArguments().first());

    const auto number = [&parser](const QCommandLineOption &option, int most, int &value) -> std::optional<QString> {
        const QString text = parser.value(option);
        const std::optional<int> read = WholeNumber(text, most);
        if (!read)
            return QStringLiteral("--%1 takes a whole number from 0 to %2, not %3")
                .arg(option.names().constFirst())
                .arg(most)
                .arg(Shown(text));
        value = *read;
        return std::nullopt;
    };
    int port = 0;
    if (auto fault = number(line.port, 65535, port))
        return fault;
    options.port = static_cast<quint16>(port);
    for (const auto &[option, value] :
         {std::pair{&line.players, &options.players}, std::pair{&line.bots, &options.bots},
          std::pair{&line.connecting, &options.connecting}}) {
        if (auto fault = number(*option, MostSlots, *value))
            return fault;
    }
    const int taken = options.players + options.bots + options.connecting;
    if (taken > MostSlots)
        return QStringLiteral("--players, --bots and --connecting take %1 slots together at most, not %2")
            .arg(MostSlots)
            .arg(taken);
    if (auto fault = number(line.restartAfter, std::numeric_limits<int>::max(), options.restartAfter))
        return fault;
    if (auto fault = number(line.banAfter, std::numeric_limits<int>::max(), options.banAfter))
        return fault;
    options.loginIdZero = parser.isSet(line.loginIdZero);
    options.keepOpenAfterRefusal = parser.isSet(line.keepOpenAfterRefusal);
    const QString loginWrites = parser.value(line.tcpLoginWrites);
    if (loginWrites != QLatin1String("1") && loginWrites != QLatin1String("2"))
        return QStringLiteral("--tcp-login-writes takes 1 or 2, not %1").arg(Shown(loginWrites));
    options.tcpLoginWrites = loginWrites.toInt();
    options.mirror = !parser.isSet(line.noMirror);
    const QString outputType = parser.value(line.outputType);
    if (outputType != QLatin1String("0") && outputType != QLatin1String("2"))
        return QStringLiteral("--output-type takes 0 or 2, not %1").arg(Shown(outputType));
    options.outputType = outputType.toInt();
    options.dropOnEmptyPacket = parser.isSet(line.dropOnEmptyPacket);
    if (auto fault = number(line.outputGap, std::numeric_limits<int>::max(), options.outputGapMs))
        return fault;

    const QString header = parser.value(line.header);
    if (header != QLatin1String("l") && header != QLatin1String("print"))
        return QStringLiteral("--header takes l or print, not %1").arg(Shown(header));
    options.printHeader = header == QLatin1String("print");
    const QString style = parser.value(line.style);
    if (style != QLatin1String("rehlds") && style != QLatin1String("xash"))
        return QStringLiteral("--style takes rehlds or xash, not %1").arg(Shown(style));
    options.style = style == QLatin1String("xash") ? ServerStyle::Xash : ServerStyle::Rehlds;
    options.echoUnknown = parser.isSet(line.echoUnknown);
    const QString protocol = parser.value(line.protocol);
    if (protocol == QLatin1String("udp"))
        options.protocol = ServerProtocol::Udp;
    else if (protocol == QLatin1String("tcp"))
        options.protocol = ServerProtocol::Tcp;
    else if (protocol == QLatin1String("both"))
        options.protocol = ServerProtocol::Both;
    else
        return QStringLiteral("--protocol takes udp, tcp or both, not %1").arg(Shown(protocol));

    // No real server takes commands without a password, so neither does this one.
    options.password =
        parser.isSet(line.password) ? parser.value(line.password).toLocal8Bit() : qgetenv("RCON_TESTSERVER_PASSWORD");
    if (options.password.isEmpty())
        return QStringLiteral("no remote-console password: give --password <password>, or set "
                              "RCON_TESTSERVER_PASSWORD");
    return std::nullopt;
}

const char *ProtocolNames(ServerProtocol protocol)
{
    switch (protocol) {
    case ServerProtocol::Udp:
        return "UDP";
    case ServerProtocol::Tcp:
        return "TCP";
    case ServerProtocol::Both:
        break;
    }
    return "UDP and TCP";
}

QString WhyNotListening(const PracticeServer &server)
{
    switch (server.StartError()) {
    case QAbstractSocket::AddressInUseError:
        return QStringLiteral("the address is already in use: another program has that port");
    case QAbstractSocket::SocketAccessError:
        return QStringLiteral("permission denied (ports below 1024 usually need root)");
    default:
        return server.StartErrorText();
    }
}

} // namespace

int main(int argc, char *argv[])
{
    const QString name = NameAsStarted(argc, argv);
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(name);
    QCoreApplication::setApplicationVersion(QStringLiteral(KESTROW_VERSION));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("A practice server for the remote console, on 127.0.0.1 only. The password can also come "
                       "from the environment variable RCON_TESTSERVER_PASSWORD, which keeps it off the process list."));
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    const CommandLine line;
    parser.addOptions({line.port, line.protocol, line.password, line.players, line.header, line.style, line.echoUnknown,
                       line.bots, line.connecting, line.restartAfter, line.banAfter, line.loginIdZero,
                       line.keepOpenAfterRefusal, line.tcpLoginWrites, line.noMirror, line.outputType,
                       line.dropOnEmptyPacket, line.outputGap});

    QTextStream err(stderr);
    // Qt's process() would end an unknown option with a status of its own, and on Windows answer
    // --help in a message box where no console shows (Wine's, a pipe): this console program
    // answers on standard output itself.
    if (!parser.parse(QCoreApplication::arguments())) {
        err << name << ": " << parser.errorText() << "\nTry '" << name << " --help' for more information.\n";
        return BadCommandLine;
    }
    if (parser.isSet(help) || parser.isSet(QStringLiteral("help-all"))) {
        QTextStream(stdout) << parser.helpText();
        return 0;
    }
    if (parser.isSet(version)) {
        QTextStream(stdout) << QCoreApplication::applicationName() << ' ' << QCoreApplication::applicationVersion()
                            << '\n';
        return 0;
    }

    PracticeServerOptions options;
    if (const auto fault = ReadOptions(parser, line, options)) {
        err << name << ": " << *fault << '\n';
        return BadCommandLine;
    }

    PracticeServer server(options);
    if (!server.Start()) {
        err << name << ": cannot listen on 127.0.0.1:" << options.port << ": " << WhyNotListening(server) << '\n';
        return server.StartError() == QAbstractSocket::AddressInUseError ? PortInUse : CannotListen;
    }
    QTextStream out(stdout);
    // scripts/run-console reads the port from between the colon and the space.
    out << "Practice server listening on 127.0.0.1:" << server.Port() << " (" << ProtocolNames(options.protocol) << ')'
        << Qt::endl;
    return app.exec();
}
