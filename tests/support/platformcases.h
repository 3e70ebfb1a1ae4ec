#pragma once

#include <QString>

// Cases of a test that one system cannot run, each with why; empty where it can. One
// implementation for each system (platformcases_posix.cpp, platformcases_windows.cpp).

// The stand-ins for the designs' faces.
QString WhyNoStandInFaces();

// A shell script standing in for the statistics program the console starts.
QString WhyNoScriptAsProgram();

// A lookup of "localhost" that stays on the machine: where the hosts file does not name it, the
// lookup would ask a name server.
QString WhyLocalhostLeavesTheMachine();

// A file's mode, which tells whether others may read a password file.
QString WhyNoFileMode();

// A process's command line as every user of the computer reads it.
QString WhyNoReadableCommandLine();
