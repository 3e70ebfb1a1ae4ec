#pragma once

#include <QString>

#include <optional>

// Files of kinds beyond the plain file and the folder, which the programs meet where a user or
// the system put them, and a file's identity. One implementation for each system
// (specialfiles_posix.cpp, specialfiles_windows.cpp); what a system does not have says why, and
// the test skips with that reason.

// Why this system has no FIFOs or devices among a folder's files, or nothing where it has them.
std::optional<QString> WhyNoFifosOrDevices();

// Makes a FIFO at the path: a file whose open waits for a writer.
bool MakeFifo(const QString &path);

// Makes a Unix-domain socket at the path, bound and then closed: its file stays, and an open of
// it fails ("No such device or address").
bool MakeSocket(const QString &path);

// Gives the file an attribute of the user's own (user.<name>); nothing when done, else why not
// (a file system without them, a system without them).
std::optional<QString> SetUserAttribute(const QString &path, const QByteArray &name, const QByteArray &value);
// The value of that attribute; empty when the file has none of that name.
QByteArray UserAttribute(const QString &path, const QByteArray &name);

// Why symbolic links cannot be made here, or nothing where they can.
std::optional<QString> WhyNoSymbolicLinks();

// Makes a symbolic link at link that leads to target, which need not exist.
bool MakeSymbolicLink(const QString &target, const QString &link);

// The file's number on its file system: the same while the file is rewritten in place, a new
// one when another file was renamed over it; 0 when it cannot be read.
quint64 FileNumber(const QString &path);
