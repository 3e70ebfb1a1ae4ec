#include "terminationsignals.h"
#include "terminationsignals_platform.h"

#include <QApplication>
#include <QSessionManager>

namespace {
bool endAskedBySystem = false;
} // namespace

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

bool EndAskedBySystem()
{
    return endAskedBySystem;
}
