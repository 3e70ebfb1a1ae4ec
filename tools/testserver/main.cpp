#include "practiceserver.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>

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
                                          QStringLiteral("Reply header: l (as real servers) or print."),
                                          QStringLiteral("style"), QStringLiteral("l"));
    parser.addOptions({portOption, passwordOption, playersOption, headerOption});
    parser.process(app);

    QTextStream err(stderr);
    bool portOk = false;
    bool playersOk = false;
    const uint port = parser.value(portOption).toUInt(&portOk);
    const int players = parser.value(playersOption).toInt(&playersOk);
    const QString header = parser.value(headerOption);
    if (!portOk || port > 65535 || !playersOk || players < 0 || players > 64 ||
        (header != QLatin1String("l") && header != QLatin1String("print"))) {
        err << "rcon-testserver: bad option; see --help\n";
        return 2;
    }

    PracticeServerOptions options;
    options.port = static_cast<quint16>(port);
    options.players = players;
    options.printHeader = header == QLatin1String("print");
    options.password =
        parser.isSet(passwordOption) ? parser.value(passwordOption).toLocal8Bit() : qgetenv("RCON_TESTSERVER_PASSWORD");

    PracticeServer server(options);
    if (!server.Start()) {
        err << "rcon-testserver: cannot listen on 127.0.0.1:" << port << '\n';
        return 1;
    }
    QTextStream out(stdout);
    out << "Practice server listening on 127.0.0.1:" << server.Port() << Qt::endl;
    return app.exec();
}
