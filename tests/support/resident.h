#pragma once

#include <QtGlobal>

// This process's resident memory in KiB: from /proc/self/status on Linux, its working set on
// Windows; -1 where it cannot be read.
qint64 ResidentKiB();
