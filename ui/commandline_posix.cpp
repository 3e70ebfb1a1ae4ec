#include "commandline_platform.h"

#include <QByteArray>

#include <cstdio>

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

bool AsksForHelpTheSystemsWay(const QString &)
{
    return false;
}
