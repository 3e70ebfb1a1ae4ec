#pragma once

#include <QString>

// The settings file both programs share: rcon.ini beside the programs, in the INI format of the
// Windows profile functions. Every call goes to the file; nothing is cached, so a value written
// by one program is seen by the other program's next read.

// The folder that holds the running program, joined with "rcon.ini".
QString SettingsPath();

// The value stored under section and key, or the empty text when the file, the section or the
// key does not exist, or the file cannot be read. Names match regardless of ASCII letter case.
QString ReadSetting(const QString &section, const QString &key, const QString &file);

// Stores the value under section and key, creating the file, the section or the key as needed;
// every other byte of the file stays as it was. A write that fails changes nothing on disk and
// is not reported.
void WriteSetting(const QString &section, const QString &key, const QString &value, const QString &file);

// The pure text work behind the two calls above, over the bytes of a whole file.
QByteArray FindProfileValue(const QByteArray &contents, const QByteArray &section, const QByteArray &key);
QByteArray StoreProfileValue(const QByteArray &contents, const QByteArray &section, const QByteArray &key,
                             const QByteArray &value);
