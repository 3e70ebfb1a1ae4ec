#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// The commands the command box completes, read once at start-up from comms.txt beside the
// program: one command per line, "#" opens a comment line.

// The list counts its entries in a signed 16-bit number.
constexpr int MostCommandEntries = 32767;
// The command box holds at most this many characters (positions inside the completion are signed
// 16-bit numbers); a completion never makes a longer text, and no longer line is an entry.
constexpr int LongestCommandLine = 32767;

struct CommandList {
    QStringList Entries; // lower case; ascending once SortCommandList has run
    bool Loaded = false; // the whole file was read without an error; completion works only then
    // Why the file, though it is there, could not be read (a FIFO, a device or a folder in its
    // place, no permission): what the console tells at its start. Empty when it was read, or is
    // not there at all.
    QString Unreadable;
};

// The folder joined with "comms.txt".
QString CommandFilePath(const QString &folder);

// The command file the console reads, by the rule the settings follow: the program folder's when
// it is portable (a build, the zip) and the file can be saved there; else the user's own comms.txt in
// userFolder when there is one; else the one shipped in the program folder.
QString CommandFileToRead(const QString &programFolder, const QString &userFolder);

// The command file to open for editing, so the user never edits a file they cannot save, nor one
// the console does not read: the one it reads, when it can be saved where it is; else a copy of
// the shipped one, made now in userFolder. Nothing is made when there is no command file at all.
// When no such file can be had, Failure says why and Path is empty.
struct CommandFileForEditing {
    QString Path;
    QString Failure;
};
CommandFileForEditing CommandFileToEdit(const QString &programFolder, const QString &userFolder);

// Reads the command file into the list. Lines end in CR LF, CR or LF; each is stripped of
// leading and trailing spaces (tabs stay); empty lines and lines starting with "#" are skipped,
// and so is a line longer than LongestCommandLine; every other line becomes an entry.
// afterEachLine runs after every non-empty line (the start-up lets pending events be handled
// there). Returns the new value of Loaded: false, with the list left empty, when the file cannot
// be opened or read, or holds more than MostCommandEntries entries (found out before any is kept).
bool LoadCommandList(CommandList &list, const QString &path, const std::function<void()> &afterEachLine = {});

// The afterEachLine of the program's start: lets pending events be handled at the first line
// and then, looking at the clock every few dozen lines, once a few milliseconds have passed
// since, so the window's events keep flowing while a long list loads without an event pass
// for every line.
std::function<void()> EventPassesEveryFewMilliseconds();

// Appends the text, lower-cased. False, and nothing added, once the list holds
// MostCommandEntries entries.
bool AddCommandEntry(CommandList &list, const QString &text);

// Sorts the entries ascending by their UTF-16 code units (no locale, no case folding).
void SortCommandList(CommandList &list);

// The first entry that begins with the (lower-case) word, or the empty text. The list must be
// sorted.
QString FindCommandMatch(const CommandList &list, const QString &word);

// A character that can be part of a command word: its Windows-1252 byte lies in 33-159 or
// 161-255. Space, no-break space, control characters and characters outside the code page are not.
bool IsAcceptedCharacter(QChar character);

// The lower-cased run of accepted characters that ends just before position selectionStart.
QString CurrentWord(const QString &text, int selectionStart);

// The text and selection of a command box.
struct CommandBoxState {
    QString Text;
    int SelectionStart = 0;
    int SelectionLength = 0;
    friend bool operator==(const CommandBoxState &, const CommandBoxState &) = default;
};

// One inline completion: the rest of the first entry that begins with the word before the
// selection replaces the selection and is left selected. Nothing (nullopt) when the list is not
// loaded, there is no word, no entry matches, or the text would grow past LongestCommandLine.
std::optional<CommandBoxState> CompleteText(const CommandList &list, const CommandBoxState &box);
