/*
 * Carries out the platform's part with POSIX calls: writing to the standard streams, asking for a
 * password and checking a file's mode. Text leaves as UTF-8 through one loop that goes on until
 * all its bytes are out. The password question works on /dev/tty and shares that descriptor and
 * its former settings with a signal handler through two globals, so that a signal during the
 * question does not leave the terminal without echo.
 */
#include "cliplatform.h"

#include <QByteArray>
#include <QFile>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace {

// A write may take only part of the bytes or be interrupted by a signal, and the loop goes on from
// where it got to: if 60 of 100 bytes are taken, the next write starts at the 61st. Empty input
// succeeds without a write.
bool WriteAll(int descriptor, const QByteArray &bytes)
{
    const char *at = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(descriptor, at, static_cast<size_t>(left));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        at += written;
        left -= written;
    }
    return true;
}

// The terminal as it was before echo was turned off, for a signal that ends the program while
// the password is typed.
int g_terminal = -1;
termios g_echoing{};

// The signal is raised again under its default action, so that the program still ends by that
// signal and its parent sees so.
void RestoreEchoAndEnd(int signalNumber)
{
    tcsetattr(g_terminal, TCSAFLUSH, &g_echoing);
    std::signal(signalNumber, SIG_DFL);
    std::raise(signalNumber);
}

} // namespace

void PrepareStandardStreams()
{
    // A write to a closed pipe then fails with EPIPE, which WriteAll returns as false.
    std::signal(SIGPIPE, SIG_IGN);
}

bool WriteStandardOutput(const QString &text)
{
    return WriteAll(STDOUT_FILENO, text.toUtf8());
}

void WriteStandardError(const QString &text)
{
    WriteAll(STDERR_FILENO, text.toUtf8());
}

std::optional<QString> AskWithoutEcho(const QString &prompt)
{
    const int terminal = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (terminal < 0)
        return std::nullopt;
    termios echoing{};
    const bool canHide = tcgetattr(terminal, &echoing) == 0;
    using Handler = void (*)(int);
    Handler before[3] = {};
    const int endings[3] = {SIGINT, SIGTERM, SIGHUP};
    if (canHide) {
        // The order matters: the globals are filled before the handlers are set, and the handlers
        // before echo goes off, so a signal in between finds valid settings to put back.
        g_terminal = terminal;
        g_echoing = echoing;
        for (int i = 0; i < 3; ++i)
            before[i] = std::signal(endings[i], RestoreEchoAndEnd);
        termios hidden = echoing;
        hidden.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        // Shows the line feed of the Enter key although echo is off, so that later output starts
        // on a new line.
        hidden.c_lflag |= ECHONL;
        tcsetattr(terminal, TCSANOW, &hidden); // what was typed ahead is kept
    }
    WriteAll(terminal, prompt.toUtf8());
    QByteArray line;
    for (char c = 0;;) {
        const ssize_t got = ::read(terminal, &c, 1);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break; // the end of the terminal's input: what was typed, perhaps nothing
        if (c == '\n')
            break;
        line += c;
    }
    if (canHide) {
        // Undone in the reverse order: the handlers stay until echo is back.
        tcsetattr(terminal, TCSANOW, &echoing);
        for (int i = 0; i < 3; ++i)
            std::signal(endings[i], before[i]);
        g_terminal = -1;
    }
    ::close(terminal);
    if (line.endsWith('\r'))
        line.chop(1);
    return QString::fromUtf8(line);
}

bool ReadableByOthers(const QString &path)
{
    struct stat status {
    };
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return false;
    // Reading by the group counts as well: mode 0640 gives true, 0600 false. A file whose mode
    // cannot be had gives false, so no warning follows.
    return (status.st_mode & (S_IRGRP | S_IROTH)) != 0;
}
