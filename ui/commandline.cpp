#include "commandline.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>

#include <cstdio>
#include <cstdlib>

namespace {

// The options QGuiApplication and QApplication take themselves; they are theirs to act on.
void AcceptQtOptions(QCommandLineParser &parser)
{
    static const char *const withValue[] = {"platform",
                                            "platformpluginpath",
                                            "platformtheme",
                                            "plugin",
                                            "qwindowgeometry",
                                            "geometry",
                                            "qwindowicon",
                                            "icon",
                                            "qwindowtitle",
                                            "title",
                                            "session",
                                            "display",
                                            "name",
                                            "style",
                                            "stylesheet",
                                            "qmljsdebugger",
                                            "visual",
                                            "ncols",
                                            "cmap",
                                            "fontengine"};
    static const char *const flags[] = {"reverse", "widgetcount", "nograb", "dograb", "sync", "testability"};
    for (const char *name : withValue) {
        QCommandLineOption option(QString::fromLatin1(name), QString(), QStringLiteral("value"));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }
    for (const char *name : flags) {
        QCommandLineOption option(QString::fromLatin1(name));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }
}

} // namespace

std::optional<int> AnswerCommandLine(int argc, char *argv[], const QString &name, const QString &version,
                                     const QString &description)
{
    if (argc <= 1)
        return std::nullopt; // the usual start, from a menu: no need to look
    // The window's QApplication would need a display even to print the help, so the line is read
    // by a program object of its own, gone before the window's is made.
    QCoreApplication reader(argc, argv);
    QCoreApplication::setApplicationName(name);
    QCoreApplication::setApplicationVersion(version);

    QCommandLineParser parser;
    parser.setApplicationDescription(description);
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions); // -platform, as Qt reads it
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption versionOption = parser.addVersionOption();
    AcceptQtOptions(parser);

    if (!parser.parse(QCoreApplication::arguments())) {
        const QString command = QFileInfo(QCoreApplication::arguments().constFirst()).fileName();
        std::fprintf(stderr, "%s: %s\nTry '%s --help' for more information.\n", qPrintable(command),
                     qPrintable(parser.errorText()), qPrintable(command));
        return EXIT_FAILURE;
    }
    if (parser.isSet(help))
        parser.showHelp(EXIT_SUCCESS);
    if (parser.isSet(versionOption))
        parser.showVersion();
    return std::nullopt;
}

namespace {

QByteArray commandName;
QtMessageHandler qtsOwnHandler = nullptr;

void SayNoDisplay(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtFatalMsg && message.contains(QLatin1String("no Qt platform plugin could be initialized"))) {
        const QByteArray display = qgetenv("DISPLAY");
        const QByteArray wayland = qgetenv("WAYLAND_DISPLAY");
        const QByteArray why =
            display.isEmpty() && wayland.isEmpty()
                ? QByteArray("neither DISPLAY nor WAYLAND_DISPLAY is set: this is not a desktop session")
                : "the display " + (display.isEmpty() ? wayland : display) + " does not answer";
        std::fprintf(stderr,
                     "%s: no display could be opened: %s. Start it from a desktop session, or with "
                     "QT_QPA_PLATFORM=offscreen to run it without a display.\n",
                     commandName.constData(), why.constData());
        std::_Exit(1);
    }
    if (qtsOwnHandler)
        qtsOwnHandler(type, context, message);
}

} // namespace

void EndPlainlyWithoutDisplay(const char *argv0)
{
    commandName = QFileInfo(QString::fromLocal8Bit(argv0)).fileName().toLocal8Bit();
    qtsOwnHandler = qInstallMessageHandler(SayNoDisplay);
}
