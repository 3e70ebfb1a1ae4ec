#include "commandline.h"
#include "commandline_platform.h"
#include "programversion.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>

#include <algorithm>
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
        SayAnswer(name,
                  QStringLiteral("%1: %2\nTry '%1 --help' for more information.\n").arg(command, parser.errorText()),
                  true);
        return EXIT_FAILURE;
    }
    const QStringList others = parser.positionalArguments();
    if (parser.isSet(help) || std::any_of(others.cbegin(), others.cend(), AsksForHelpTheSystemsWay)) {
        SayAnswer(name, parser.helpText(), false);
        return EXIT_SUCCESS;
    }
    if (parser.isSet(versionOption)) {
        SayAnswer(name, name + u' ' + version + u'\n' + CopyrightAndLicence(), false);
        return EXIT_SUCCESS;
    }
    return std::nullopt;
}

namespace {

QString commandName;
QtMessageHandler qtsOwnHandler = nullptr;

void SayNoDisplay(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtFatalMsg && message.contains(QLatin1String("no Qt platform plugin could be initialized"))) {
        SayWhyNoWindow(commandName, message);
        std::_Exit(1);
    }
    if (qtsOwnHandler)
        qtsOwnHandler(type, context, message);
}

} // namespace

void EndPlainlyWithoutDisplay(const char *argv0)
{
    commandName = QFileInfo(QString::fromLocal8Bit(argv0)).fileName();
    qtsOwnHandler = qInstallMessageHandler(SayNoDisplay);
}
