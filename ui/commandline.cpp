#include "commandline.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>

#include <cstdio>
#include <cstdlib>

#ifdef Q_OS_WIN
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#endif

namespace {

// What differs by platform in answering before the window: where the text goes, and who says
// why the window cannot open.
#ifdef Q_OS_WIN
// A program of the Windows GUI subsystem has no console of its own. Started with its output
// redirected (a pipe, a file) it writes there; started from a command prompt, it writes to that
// prompt's console; started from Explorer or a shortcut, it shows the text in a message box.
void SayAnswer(const QString &title, const QString &text, bool fault)
{
    FILE *stream = fault ? stderr : stdout;
    const HANDLE handle = GetStdHandle(fault ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
    if (handle != nullptr && handle != INVALID_HANDLE_VALUE && GetFileType(handle) != FILE_TYPE_UNKNOWN) {
        std::fputs(text.toLocal8Bit().constData(), stream);
        std::fflush(stream);
        return;
    }
    // Written to the console itself, in UTF-16: the C runtime's streams were bound at start,
    // when there was no console to bind them to. ERROR_ACCESS_DENIED: attached already.
    if (AttachConsole(ATTACH_PARENT_PROCESS) || GetLastError() == ERROR_ACCESS_DENIED) {
        const HANDLE console = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                           nullptr, OPEN_EXISTING, 0, nullptr);
        if (console != INVALID_HANDLE_VALUE) {
            DWORD written = 0;
            const bool shown = WriteConsoleW(console, text.utf16(), static_cast<DWORD>(text.size()), &written, nullptr);
            CloseHandle(console);
            if (shown)
                return;
        }
    }
    MessageBoxW(nullptr, reinterpret_cast<const wchar_t *>(text.utf16()),
                reinterpret_cast<const wchar_t *>(title.utf16()),
                MB_OK | MB_SETFOREGROUND | (fault ? MB_ICONERROR : MB_ICONINFORMATION));
}

// Without its platform plugin (platforms\qwindows.dll beside the program), Qt has already said
// so in a message box of its own, rightly blaming the installation, unless the program has a
// console, where its words go instead. Ending here spares the user the C runtime's second box
// about an abnormal end.
void SayWhyNoWindow(const QString &command, const QString &qtsMessage)
{
    if (GetConsoleWindow() != nullptr)
        std::fprintf(stderr, "%s: %s", command.toLocal8Bit().constData(), qtsMessage.toLocal8Bit().constData());
}
#else
void SayAnswer(const QString &, const QString &text, bool fault)
{
    std::fputs(text.toLocal8Bit().constData(), fault ? stderr : stdout);
}

// Qt would blame the installation, where the display is what failed.
void SayWhyNoWindow(const QString &command, const QString &)
{
    const QByteArray display = qgetenv("DISPLAY");
    const QByteArray wayland = qgetenv("WAYLAND_DISPLAY");
    const QByteArray why = display.isEmpty() && wayland.isEmpty()
                               ? QByteArray("neither DISPLAY nor WAYLAND_DISPLAY is set: this is not a desktop session")
                               : "the display " + (display.isEmpty() ? wayland : display) + " does not answer";
    std::fprintf(stderr,
                 "%s: no display could be opened: %s. Start it from a desktop session, or with "
                 "QT_QPA_PLATFORM=offscreen to run it without a display.\n",
                 command.toLocal8Bit().constData(), why.constData());
}
#endif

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
    if (parser.isSet(help)) {
        SayAnswer(name, parser.helpText(), false);
        return EXIT_SUCCESS;
    }
    if (parser.isSet(versionOption)) {
        SayAnswer(name, name + u' ' + version + u'\n', false);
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
