#pragma once

#include <QList>
#include <QString>

#include <functional>
#include <optional>

// The settings file both programs share, rcon.ini, in the INI format of the Windows profile
// functions. Every call goes to the file; nothing is cached, so a value written by one program is
// seen by the other program's next read.

// Where the settings are read and written. Until File exists, reads come from Shipped (the file
// shipped beside the programs), and the first write starts File as a byte-for-byte copy of it.
struct SettingsLocation {
    QString File;
    QString Shipped;

    // A plain path: a settings file of its own, with nothing shipped behind it.
    SettingsLocation(const QString &file = {}, const QString &shipped = {}) : File(file), Shipped(shipped) {}
};

// The folder of the running program's executable, its symbolic links resolved: where rcon.ini,
// comms.txt and both programs are shipped.
QString ProgramFolder();

// The user's own folder for these programs: kestrow in the configuration folder
// ($XDG_CONFIG_HOME, else ~/.config; %APPDATA% on Windows). It may not exist yet.
QString UserSettingsFolder();

// The file can be saved where it is: its folder takes new files (a save writes a copy beside the
// file and renames it over it), and the file, if it is there, may be written. A file its owner
// made read-only counts as not writable, for root too.
bool CanSaveAt(const QString &path);

// The one rule both programs follow, so they share one file: rcon.ini beside the programs in a
// portable program folder (one that holds the marker of programfolder.h) when it can be saved
// there; else rcon.ini in the user's folder, with the program folder's file shipped behind it.
// An installed program folder is never written, whoever runs the programs, even where it could
// be (root, an administrator, Wine). A portable folder that takes no new files sends the
// settings to the user's folder even when its rcon.ini may be written: settings are never
// rewritten in place. With no user's folder to be had, File is empty and nothing can be saved.
SettingsLocation LocateSettings(const QString &programFolder, const QString &userFolder);

// LocateSettings for the running program and this user.
SettingsLocation SettingsPath();

// What a program does with its settings' place at its start, before it reads them: where they
// are, and what to tell the user about that place (empty when nothing). While the user's file is
// not there yet, a portable folder that cannot be saved in is said, and settings an earlier
// version saved in an installed program folder (it holds a MAIN or MARBREL section, which the
// shipped file never does) are copied to the user's folder, and that is said. The program folder
// itself is left as it is.
struct SettingsStart {
    SettingsLocation Location;
    QString Note;
};
SettingsStart PrepareSettings(const QString &programFolder, const QString &userFolder);

// The value stored under section and key, or the empty text when the file, the section or the
// key does not exist, or the file cannot be read. Names match regardless of ASCII letter case.
QString ReadSetting(const QString &section, const QString &key, const SettingsLocation &file);

// Stores the value under section and key, creating the file (and the user's folder), the section
// or the key as needed; every other byte of the file stays as it was. Returns nothing when the
// value is on the disk; else the reason, and the file is as it was.
std::optional<QString> WriteSetting(const QString &section, const QString &key, const QString &value,
                                    const SettingsLocation &file);

// Several values, all in one write under one lock: all of them are on the disk, or none, and the
// file is as it was. What a window saves when it closes.
struct SettingValue {
    QString Section;
    QString Key;
    QString Value;
};
std::optional<QString> WriteSettings(const QList<SettingValue> &values, const SettingsLocation &file);

// Runs work while holding the lock every writer of the file at path takes (path + ".lock", as
// the settings' own), waiting for it as a settings save does. Returns why the lock could not be
// had, else what work returned.
std::optional<QString> WhileLocked(const QString &path, const std::function<std::optional<QString>()> &work);

// What a program tells the user, at its start, when the file that holds its settings is there but
// cannot be read (a FIFO, a device or a folder in its place, a file too large, no permission);
// nothing when it can be read or is not there.
std::optional<QString> SettingsReadFailure(const SettingsLocation &file);

// What a program tells the user when its settings could not be saved to file for the reason given.
QString SettingsNotSavedMessage(const QString &file, const QString &reason);

// The pure text work behind the two calls above, over the bytes of a whole file. Lines end in
// CR LF, LF or a CR alone. A file that opens with a byte-order mark is UTF-8 or UTF-16 text and
// is written back as such, the mark kept; any other file is ANSI bytes. Names and values are
// ANSI bytes either way. StoreProfileValue changes only the line of the key (or adds one), and
// gives nothing for UTF-16 text that does not decode cleanly, which it could not write back as
// it was.
QByteArray FindProfileValue(const QByteArray &contents, const QByteArray &section, const QByteArray &key);
std::optional<QByteArray> StoreProfileValue(const QByteArray &contents, const QByteArray &section,
                                            const QByteArray &key, const QByteArray &value);
