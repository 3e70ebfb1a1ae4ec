#include "platformcases.h"

QString WhyNoStandInFaces()
{
    return QStringLiteral("Windows comes with both design faces, Tahoma and Comic Sans MS: no stand-in is used there");
}

QString WhyNoScriptAsProgram()
{
    return QStringLiteral("Windows starts no shell script as a program");
}

// Windows answers a lookup of localhost itself, without its hosts file.
QString WhyLocalhostLeavesTheMachine()
{
    return {};
}

QString WhyNoFileMode()
{
    return QStringLiteral("Windows keeps access lists, which the command-line client does not judge");
}

QString WhyNoReadableCommandLine()
{
    return QStringLiteral("Windows has no /proc to read another process's command line from");
}
