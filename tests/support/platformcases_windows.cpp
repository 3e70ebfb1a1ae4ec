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
