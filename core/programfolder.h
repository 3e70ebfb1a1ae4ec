#pragma once

#include <QString>

// Where the user's files live is decided by one question: is the program folder portable? A
// portable folder (the zip, the build tree) holds the marker file PortableMarkerName, and there
// the programs keep every file of the user's beside themselves, as long as the folder can be
// written. Every other program folder (the Debian package, the MSI, `make install`) is
// installed: the programs never write into it, whoever runs them, and the user's files live in
// the user's own folders, so that uninstalling and upgrading leave them.

// The marker's file name. Its content does not matter.
extern const QString PortableMarkerName;

// The folder holds the marker: its programs are a portable copy.
bool IsPortableFolder(const QString &programFolder);

// The user's documents folder ("Documents" in the home folder; the shell's documents folder on
// Windows). Empty when the system names none.
QString UserDocumentsFolder();

// Where the statistics page goes while its folder box is empty, and where the console starts the
// statistics program: the program folder of a portable copy that takes new files, else the
// user's documents folder (the home folder when there is none). Never an installed program
// folder, nor the folder the program happened to be started in.
QString DefaultPageFolder(const QString &programFolder);
