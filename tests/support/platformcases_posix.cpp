#include "platformcases.h"

QString WhyNoStandInFaces()
{
    return {};
}

QString WhyNoScriptAsProgram()
{
    return {};
}
