#include "terminationsignals.h"

#include <QApplication>
#include <QSessionManager>

#include <utility>

namespace {
bool endAskedBySystem = false;

// The windows close as by their close boxes, so each saves its settings first.
void EndAsTheSystemAsks()
{
    endAskedBySystem = true;
    QApplication::closeAllWindows();
}

// The session's end, on every system: X11's session manager on Linux, WM_QUERYENDSESSION at a
// logoff or a shutdown on Windows. The windows are closed, and have saved, before the answer
// goes back; Windows may end the process once it has it.
void EndWithTheSession()
{
    QObject::connect(qApp, &QGuiApplication::commitDataRequest, qApp, [](QSessionManager &) { EndAsTheSystemAsks(); });
}

} // namespace

bool EndAskedBySystem()
{
    return endAskedBySystem;
}

#ifdef Q_OS_UNIX
#include <QSocketNotifier>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// A signal handler may only write to a file descriptor; the event loop reads the other end.
int signalPipe[2] = {-1, -1};

void NoteSignal(int)
{
    const char signalled = 1;
    [[maybe_unused]] const auto written = ::write(signalPipe[0], &signalled, 1);
}

} // namespace

void CloseWindowsOnTerminationSignals()
{
    if (signalPipe[0] >= 0 || ::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0)
        return;
    auto *notifier = new QSocketNotifier(signalPipe[1], QSocketNotifier::Read, qApp);
    QObject::connect(notifier, &QSocketNotifier::activated, qApp, [] {
        char signalled = 0;
        [[maybe_unused]] const auto read = ::read(signalPipe[1], &signalled, 1);
        EndAsTheSystemAsks();
    });
    EndWithTheSession();
    struct sigaction action {
    };
    action.sa_handler = NoteSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signalNumber : {SIGTERM, SIGHUP, SIGINT})
        sigaction(signalNumber, &action, nullptr);
}

#else

// Windows has no such signals: a logoff or a shutdown comes as the session's end, and taskkill
// without /F as WM_CLOSE, which is the close box's own message.
void CloseWindowsOnTerminationSignals()
{
    static bool connected = false;
    if (std::exchange(connected, true))
        return;
    EndWithTheSession();
}

#endif
