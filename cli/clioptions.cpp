/*
 * Turns the program's arguments into either a filled CliOptions or a CliAnswer, a text with the
 * exit status to end on. The arguments go through Qt's parser first, then through checks of its
 * own that stop at the first fault, so one run reports one mistake. The address and the timeout
 * have readers that return nothing for bad text, and the caller words the refusal. Nothing here
 * prints, opens a file, looks up a name or keeps state between calls: a password file or saved
 * server is only passed on by name.
 */
#include "clioptions.h"

#include <QCommandLineParser>
#include <QRegularExpression>

namespace {

// Inclusive. At this bound the result is 3,600,000 ms, well within an int.
constexpr double LongestTimeoutSeconds = 3600;

// A value as a message quotes it; an empty one shows as ''.
QString Shown(const QString &value)
{
    return value.isEmpty() ? QStringLiteral("''") : value;
}

// The numbers are typed by hand here and must stay in step with the values of ExitStatus, which
// the program's callers see.
QString ExitStatusText()
{
    return QStringLiteral("Exit status:\n"
                          "  0  every command was answered\n"
                          "  1  the server sent what no remote console sends (a reply past its bound, a malformed "
                          "packet), or ended the session in the middle of the run\n"
                          "  2  the command line was refused, no password was given, or a command could not go to "
                          "the server as given\n"
                          "  3  the server refused the password, or has banned this computer's address: nothing more "
                          "is sent with it\n"
                          "  4  no answer within the timeout (a silent or refused port)\n"
                          "  5  the name could not be found, or this computer gave no local port\n");
}

QString PasswordText()
{
    return QStringLiteral(
        "The password comes from --password-file, else from RCON_PASSWORD, else it is asked for on the terminal "
        "without echo. It is never taken from an argument: every user of this computer can read a command line "
        "(ps, /proc), and shells keep it in their history. With --server, a password the keyring remembers for "
        "the saved server comes after --password-file and RCON_PASSWORD and before the question.\n");
}

// One arg() call fills every %1, so the name appears in all four examples.
QString ExamplesText(const QString &name)
{
    return QStringLiteral("Examples:\n"
                          "  %1 127.0.0.1 status\n"
                          "  %1 game.example.org:27016 \"say Restart in 5 minutes\" \"changelevel de_dust2\"\n"
                          "  %1 --password-file ~/.rcon-password 10.0.0.5 - < nightly-commands.txt\n"
                          "  %1 --server \"Public 1\" users\n")
        .arg(name);
}

// Reads seconds with up to three decimals into whole milliseconds, or returns nothing. "0.5" gives
// 500 and "0.001" gives 1, the shortest wait that can be asked for.
std::optional<int> TimeoutMs(const QString &text)
{
    static const QRegularExpression decimal(QStringLiteral("^[0-9]{1,5}(\\.[0-9]{1,3})?$"));
    if (!decimal.match(text).hasMatch())
        return std::nullopt;
    const double seconds = text.toDouble();
    if (seconds <= 0 || seconds > LongestTimeoutSeconds)
        return std::nullopt;
    // The half added rounds to the nearest millisecond, where the cast alone would cut down: 1.005
    // * 1000 comes out just under 1005 in a double, and would become 1004.
    return static_cast<int>(seconds * 1000 + 0.5);
}

} // namespace

// Splits the text by its form, then checks the host and port the same way for every form. Whether
// the host is a real name or address is not checked: "a:b:c" passes as a host.
std::optional<ServerAddress> ReadServerAddress(const QString &text)
{
    ServerAddress address;
    QString portText;
    if (text.startsWith(u'[')) {
        // For "[::1]:27015", close is 4, the host is the three characters "::1", and rest is
        // ":27015". After the bracket may come nothing or a colon, so "[::1]27015" is refused.
        const qsizetype close = text.indexOf(u']');
        if (close < 0)
            return std::nullopt;
        address.host = text.mid(1, close - 1);
        const QString rest = text.mid(close + 1);
        if (!rest.isEmpty() && !rest.startsWith(u':'))
            return std::nullopt;
        if (!rest.isEmpty())
            portText = rest.mid(1);
        // A colon promises a port: "[::1]:" is refused, while "[::1]" keeps the default.
        if (!rest.isEmpty() && portText.isEmpty())
            return std::nullopt;
    } else if (text.count(u':') == 1) {
        address.host = text.section(u':', 0, 0);
        portText = text.section(u':', 1);
        if (portText.isEmpty())
            return std::nullopt;
    } else {
        address.host = text; // a bare IPv6 address, or a name
    }
    // Catches "[]" and ":27015", which leave no host, and refuses a space at either end instead of
    // trimming it away.
    if (address.host.trimmed().isEmpty() || address.host.trimmed() != address.host)
        return std::nullopt;
    if (!portText.isEmpty()) {
        // toInt() gives 0 for text it can't read, which the range refuses, but it accepts "+80";
        // the digits pattern rules that out. Five digits still allow 99999, so both checks are
        // needed.
        static const QRegularExpression digits(QStringLiteral("^[0-9]{1,5}$"));
        const int port = portText.toInt();
        if (!digits.match(portText).hasMatch() || port < 1 || port > 65535)
            return std::nullopt;
        address.port = static_cast<quint16>(port);
    }
    return address;
}

// Help, version and a given password are dealt with before any value is checked, so --help works
// without an address or beside a bad --timeout.
std::variant<CliOptions, CliAnswer> ReadCommandLine(const QStringList &arguments, const QString &name,
                                                    const QString &version)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Sends each COMMAND to a game server's remote console, in order, and writes the server's "
                       "replies to standard output; messages go to standard error. A command of several words is "
                       "one quoted argument (\"say hi\"). A single - reads one command a line from standard "
                       "input."));
    // A command may begin with a dash: options end at the address.
    parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsPositionalArguments);
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Shows this help and ends."));
    const QCommandLineOption versionOption(QStringLiteral("version"), QStringLiteral("Shows the version and ends."));
    const QCommandLineOption protocol(
        QStringLiteral("protocol"),
        QStringLiteral("auto (the default: finds whether the server speaks the UDP challenge protocol of GoldSrc "
                       "servers or the TCP protocol of Source servers), udp or tcp."),
        QStringLiteral("protocol"), QStringLiteral("auto"));
    const QCommandLineOption timeout(
        QStringLiteral("timeout"),
        QStringLiteral("How long each command may go unanswered; the first one's time holds the name lookup. "
                       "Default 5."),
        QStringLiteral("seconds"), QStringLiteral("5"));
    const QCommandLineOption passwordFile(QStringLiteral("password-file"),
                                          QStringLiteral("Reads the password from the first line of file."),
                                          QStringLiteral("file"));
    const QCommandLineOption server(
        QStringLiteral("server"),
        QStringLiteral("A server saved in rcon or Marbrel, by its name, instead of HOST[:PORT]: its address and "
                       "port, and the password the keyring remembers for it, if it does."),
        QStringLiteral("name"));
    const QCommandLineOption verbose({QStringLiteral("v"), QStringLiteral("verbose")},
                                     QStringLiteral("Also says on standard error which protocol the server speaks."));
    // Declared only so that the parser recognises it and the run can answer with its own
    // explanation instead of an unknown option error. Its value is never read.
    QCommandLineOption password({QStringLiteral("p"), QStringLiteral("password")}, QString(),
                                QStringLiteral("password"));
    password.setFlags(QCommandLineOption::HiddenFromHelp);
    parser.addOptions({help, versionOption, protocol, timeout, passwordFile, server, verbose, password});
    parser.addPositionalArgument(QStringLiteral("HOST[:PORT]"),
                                 QStringLiteral("The server: a name or address, the port 27015 unless given; an "
                                                "IPv6 address in brackets, [::1]:27015."));
    parser.addPositionalArgument(
        QStringLiteral("COMMAND"),
        QStringLiteral("The commands, each one argument; or - alone, for one a line from standard input."),
        QStringLiteral("COMMAND..."));

    // Both values go in with one arg() call, so a %1 inside why, which may quote what the user
    // typed, is left as it is.
    const auto refuse = [&name](const QString &why) {
        return CliAnswer{ExitStatus::BadCommandLine, QStringLiteral("%1: %2; see %1 --help\n").arg(name, why)};
    };
    // parse() takes the program's name as its first element and skips it. Unlike process(), it
    // returns on an error and leaves the ending of the program to the caller.
    if (!parser.parse(QStringList{name} + arguments))
        return refuse(parser.errorText());
    if (parser.isSet(help)) {
        // Qt's usage line knows one form only. The text up to the first line feed is replaced with
        // the two forms, with and without --server; the line feed itself stays.
        QString text = parser.helpText();
        const qsizetype usageEnd = text.indexOf(u'\n');
        text.replace(0, usageEnd,
                     QStringLiteral("Usage: %1 [options] [--] HOST[:PORT] COMMAND...\n"
                                    "       %1 [options] --server NAME [--] COMMAND...")
                         .arg(name));
        return CliAnswer{ExitStatus::Answered,
                         text + u'\n' + PasswordText() + u'\n' + ExitStatusText() + u'\n' + ExamplesText(name)};
    }
    if (parser.isSet(versionOption))
        return CliAnswer{ExitStatus::Answered, QStringLiteral("%1 (Kestrow) %2\n").arg(name, version)};
    if (parser.isSet(password))
        return refuse(QStringLiteral("takes no password on the command line, where every user of this computer can "
                                     "read it (ps, /proc) and the shell keeps it in its history: give it in "
                                     "RCON_PASSWORD or --password-file, or type it when asked"));

    CliOptions options;
    // value() gives the default when the option is absent and the last value when it is repeated.
    // The comparison minds case: "UDP" is refused.
    const QString protocolText = parser.value(protocol);
    if (protocolText == QLatin1String("auto"))
        options.protocol = CliProtocol::Auto;
    else if (protocolText == QLatin1String("udp"))
        options.protocol = CliProtocol::Udp;
    else if (protocolText == QLatin1String("tcp"))
        options.protocol = CliProtocol::Tcp;
    else
        return refuse(QStringLiteral("--protocol takes auto, udp or tcp, not %1").arg(Shown(protocolText)));
    // The option's default "5" passes through the same reader, and gives 5000.
    const std::optional<int> timeoutMs = TimeoutMs(parser.value(timeout));
    if (!timeoutMs)
        return refuse(QStringLiteral("--timeout takes seconds above 0 and up to %1 (such as 5 or 0.5), not %2")
                          .arg(LongestTimeoutSeconds)
                          .arg(Shown(parser.value(timeout))));
    options.timeoutMs = *timeoutMs;
    // An empty name is refused because an empty passwordFile in the result means the option was
    // not given.
    if (parser.isSet(passwordFile)) {
        options.passwordFile = parser.value(passwordFile);
        if (options.passwordFile.isEmpty())
            return refuse(QStringLiteral("--password-file takes a file's name, not ''"));
    }
    options.verbose = parser.isSet(verbose);

    QStringList positional = parser.positionalArguments();
    if (parser.isSet(server)) {
        // The name stands for the address: every argument is a command.
        options.serverName = parser.value(server);
        // Trimmed for the check only; the name is passed on as typed.
        if (options.serverName.trimmed().isEmpty())
            return refuse(
                QStringLiteral("--server takes a saved server's name, not %1").arg(Shown(options.serverName)));
        if (positional.isEmpty())
            return refuse(QStringLiteral("needs at least one command after --server %1").arg(options.serverName));
    } else {
        if (positional.isEmpty())
            return refuse(QStringLiteral("needs a server's address (or --server NAME) and at least one command"));
        const std::optional<ServerAddress> address = ReadServerAddress(positional.first());
        if (!address)
            return refuse(QStringLiteral("%1 is no server address: give HOST or HOST:PORT, the port from 1 to 65535")
                              .arg(Shown(positional.first())));
        options.host = address->host;
        options.port = address->port;
        // With the address gone, positional holds only commands, as it does after --server, and
        // the checks below serve both.
        positional.removeFirst();
        if (positional.isEmpty())
            return refuse(QStringLiteral("needs at least one command after the address"));
    }
    // Runs over the whole list before anything is returned, so an empty third command stops the
    // first two from being sent as well.
    for (const QString &command : std::as_const(positional)) {
        if (command.trimmed().isEmpty())
            return refuse(QStringLiteral("an empty command sends nothing a server runs"));
    }
    // Matches an argument that is exactly "-", at any place in the list; "-x" or "- x" is an
    // ordinary command. The commands list stays empty in this case.
    if (positional.contains(QStringLiteral("-"))) {
        if (positional.size() > 1)
            return refuse(QStringLiteral("- reads the commands from standard input, and stands alone"));
        options.commandsFromInput = true;
        return options;
    }
    options.commands = positional;
    return options;
}
