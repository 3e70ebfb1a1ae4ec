#include "terminationsignals.h"
#include "terminationsignals_platform.h"

#include <QApplication>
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
