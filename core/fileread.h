#pragma once

#include <QString>

#include <optional>

class QFile;

// How the programs open a file they read (the settings, the command list): a plain file or
// nothing. One implementation for each system, among the file functions' platform parts.

// Opens the file for reading, refusing at once what is not a plain file: a FIFO (whose open
// would wait for a writer, deaf to everything else), a device, a folder. Returns nothing when
// open, else why not, in words for the user.
std::optional<QString> OpenPlainFileForReading(QFile &file, const QString &path);
