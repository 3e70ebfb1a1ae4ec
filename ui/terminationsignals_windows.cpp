#include "terminationsignals.h"
#include "terminationsignals_platform.h"

#include <utility>

// Windows has no such signals: a logoff or a shutdown comes as the session's end, and taskkill
// without /F as WM_CLOSE, which is the close box's own message.
void CloseWindowsOnTerminationSignals()
{
    static bool connected = false;
    if (std::exchange(connected, true))
        return;
    EndWithTheSession();
}
