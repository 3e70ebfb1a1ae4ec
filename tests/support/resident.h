#pragma once

#include <QtGlobal>

// This process's resident memory in KiB, from /proc/self/status (Linux); -1 where it cannot be read.
qint64 ResidentKiB();
