#include "detachedprocess.h"

#include <windows.h>

void StartWithoutTerminal(QProcess &process)
{
    process.setCreateProcessArgumentsModifier(
        [](QProcess::CreateProcessArguments *arguments) { arguments->flags |= DETACHED_PROCESS; });
}
