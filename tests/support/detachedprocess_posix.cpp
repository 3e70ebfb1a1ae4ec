#include "detachedprocess.h"

#include <unistd.h>

void StartWithoutTerminal(QProcess &process)
{
    process.setChildProcessModifier([] { ::setsid(); });
}
