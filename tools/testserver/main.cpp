#include "practiceserver.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>

#include <limits>

namespace {

// A whole number from 0 to most, or -1.
int Count(const QString &text, int most)
{
    bool ok = false;
    const int value = text.toInt(&ok);
    return ok && value >= 0 && value <= most ? value : -1;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("rcon-testserver"));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("A practice server for the remote console, on 127.0.0.1 only. The password can also come "
                       "from the environment variable RCON_TESTSERVER_PASSWORD, which keeps it off the process list."));
    parser.addHelpOption();
    const QCommandLineOption portOption(QStringLiteral("port"), QStringLiteral("UDP port, 0 lets the system pick."),
                                        QStringLiteral("port"), QStringLiteral("27015"));
    const QCommandLineOption passwordOption(QStringLiteral("password"), QStringLiteral("Remote-console password."),
                                            QStringLiteral("password"));
    const QCommandLineOption playersOption(QStringLiteral("players"), QStringLiteral("Number of fake players."),
                                           QStringLiteral("count"), QStringLiteral("3"));
    const QCommandLineOption headerOption(QStringLiteral("header"),
                                          QStringLiteral("Reply header of the rehlds style: l (as real servers) or "
                                                         "print."),
                                          QStringLiteral("style"), QStringLiteral("l"));
    const QCommandLineOption styleOption(
        QStringLiteral("style"),
        QStringLiteral("Which engine to behave as: rehlds (ReHLDS: challenges, 'l' replies flushed every 1399 "
                       "characters) or xash (Xash3D FWGS: no challenge, one datagram per line, no users command)."),
        QStringLiteral("engine"), QStringLiteral("rehlds"));
    const QCommandLineOption echoUnknownOption(
        QStringLiteral("echo-unknown"),
        QStringLiteral("Answer an unknown command with \"Unknown command: <name>\" instead of the empty reply "
                       "ReHLDS gives (rehlds style)."));
    const QCommandLineOption botsOption(QStringLiteral("bots"),
                                        QStringLiteral("Number of bots: status lists them, users never does."),
                                        QStringLiteral("count"), QStringLiteral("0"));
    const QCommandLineOption connectingOption(
        QStringLiteral("connecting"),
        QStringLiteral("Number of clients still connecting: users and the xash status list them, the rehlds status "
                       "only counts them."),
        QStringLiteral("count"), QStringLiteral("0"));
    const QCommandLineOption restartOption(
        QStringLiteral("restart-after"),
        QStringLiteral("Forget every challenge after this many accepted commands, as a restarted server does; "
                       "0: never."),
        QStringLiteral("count"), QStringLiteral("0"));
    parser.addOptions({portOption, passwordOption, playersOption, headerOption, styleOption, echoUnknownOption,
                       botsOption, connectingOption, restartOption});
    parser.process(app);

    QTextStream err(stderr);
    bool portOk = false;
    const uint port = parser.value(portOption).toUInt(&portOk);
    const int players = Count(parser.value(playersOption), 64);
    const int bots = Count(parser.value(botsOption), 64);
    const int connecting = Count(parser.value(connectingOption), 64);
    const int restartAfter = Count(parser.value(restartOption), std::numeric_limits<int>::max());
    const QString header = parser.value(headerOption);
    const QString style = parser.value(styleOption);
    if (!portOk || port > 65535 || players < 0 || bots < 0 || connecting < 0 || players + bots + connecting > 64 ||
        restartAfter < 0 || (header != QLatin1String("l") && header != QLatin1String("print")) ||
        (style != QLatin1String("rehlds") && style != QLatin1String("xash"))) {
        err << "rcon-testserver: bad option; see --help\n";
        return 2;
    }

    PracticeServerOptions options;
    options.port = static_cast<quint16>(port);
    options.players = players;
    options.printHeader = header == QLatin1String("print");
    options.password =
        parser.isSet(passwordOption) ? parser.value(passwordOption).toLocal8Bit() : qgetenv("RCON_TESTSERVER_PASSWORD");
    options.style = style == QLatin1String("xash") ? ServerStyle::Xash : ServerStyle::Rehlds;
    options.echoUnknown = parser.isSet(echoUnknownOption);
    options.bots = bots;
    options.connecting = connecting;
    options.restartAfter = restartAfter;

    PracticeServer server(options);
    if (!server.Start()) {
        err << "rcon-testserver: cannot listen on 127.0.0.1:" << port << '\n';
        return 1;
    }
    QTextStream out(stdout);
    out << "Practice server listening on 127.0.0.1:" << server.Port() << Qt::endl;
    return app.exec();
}
