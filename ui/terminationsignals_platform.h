#pragma once

// What the platform files of the termination signals (terminationsignals_posix.cpp,
// terminationsignals_windows.cpp) share.

// Closes every window as the system asks, noting that it asked.
void EndAsTheSystemAsks();
// The session's end closes the windows too.
void EndWithTheSession();
