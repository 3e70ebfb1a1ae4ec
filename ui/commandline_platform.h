#pragma once

#include <QString>

// What differs by platform in answering before the window: where the text goes, and who says why
// the window cannot open. One implementation for each system (commandline_posix.cpp,
// commandline_windows.cpp).

// Writes the answer to the command line (--help, --version, a wrong option) where its reader
// will see it; fault marks a wrong option.
void SayAnswer(const QString &title, const QString &text, bool fault);

// Says why no window could be opened, given what Qt said of it, before the program ends.
void SayWhyNoWindow(const QString &command, const QString &qtsMessage);

// Whether the argument asks for the help in the system's own way besides --help: "/?" on Windows,
// as its own programs take it; nothing on other systems, where it is a path.
bool AsksForHelpTheSystemsWay(const QString &argument);
