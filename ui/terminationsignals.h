#pragma once

// When the system asks the program to end (SIGTERM at logout or from kill, SIGHUP, SIGINT from
// a terminal's Ctrl+C; the session manager at the session's end; a logoff or a shutdown on
// Windows), its windows are closed as by their close boxes, so each saves its settings first;
// the program ends once the last is closed.
void CloseWindowsOnTerminationSignals();

// Whether the program is ending because the system asked it to (a signal, the session's end)
// rather than because the user closed it: then nobody is there to press OK in a message box.
bool EndAskedBySystem();
