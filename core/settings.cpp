#include "settings.h"

#include "ansi.h"
#include "fileplatform.h"
#include "filesave.h"
#include "programfolder.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <optional>

namespace {

// A settings file is a few hundred bytes; anything past this is not one, and is neither
// read into memory nor rewritten. (Each key is read from the file afresh, so a window that reads
// twenty keys of a file of tens of megabytes would take half a minute to open.)
constexpr qint64 LargestSettingsFile = 1024 * 1024;
const QString TooLarge = QStringLiteral("it is larger than 1 MB, too large to be a settings file");
const QString WouldBeTooLarge =
    QStringLiteral("with these values it would be larger than 1 MB, which no start would read as a settings file");
const QString LockHeld = QStringLiteral("another program kept the lock on %1 for %2 seconds");
constexpr int LockWaitMs = 5000;
constexpr int LockPauseMs = 5;

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

QByteArray TrimBlanks(QByteArrayView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && IsBlank(text[begin]))
        ++begin;
    while (end > begin && IsBlank(text[end - 1]))
        --end;
    return text.sliced(begin, end - begin).toByteArray();
}

bool SameName(const QByteArray &a, const QByteArray &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// One line of the file: where it starts, where its text ends (before its line end: CR LF, LF or
// a CR alone, as editors on every platform leave them) and where the next line starts.
struct ProfileLine {
    enum Kind { Other, Section, Entry };
    Kind kind = Other;
    qsizetype start = 0;
    qsizetype textEnd = 0; // where its line end begins
    qsizetype next = 0;
    bool terminated = false;
    QByteArray name;  // section or key name, blanks trimmed
    QByteArray value; // entry value, blanks trimmed, quotes not yet removed
};

ProfileLine ParseLine(const QByteArray &contents, qsizetype start)
{
    ProfileLine line;
    line.start = start;
    const char *const begin = contents.constData();
    const char *const end = begin + contents.size();
    const char *const lineEnd = std::find_if(begin + start, end, [](char c) { return c == '\n' || c == '\r'; });
    const qsizetype textEnd = lineEnd - begin;
    line.terminated = lineEnd != end;
    line.textEnd = textEnd;
    line.next = textEnd;
    if (line.terminated)
        line.next += (*lineEnd == '\r' && lineEnd + 1 != end && lineEnd[1] == '\n') ? 2 : 1;

    const QByteArray text = TrimBlanks(QByteArrayView(contents).sliced(start, textEnd - start));
    if (text.isEmpty() || text.startsWith(';'))
        return line;
    if (text.startsWith('[')) {
        const qsizetype close = text.indexOf(']');
        line.kind = ProfileLine::Section;
        line.name = TrimBlanks(QByteArrayView(text).sliced(1, (close < 0 ? text.size() : close) - 1));
        return line;
    }
    const qsizetype equals = text.indexOf('=');
    if (equals < 0)
        return line;
    line.kind = ProfileLine::Entry;
    line.name = TrimBlanks(QByteArrayView(text).first(equals));
    line.value = TrimBlanks(QByteArrayView(text).sliced(equals + 1));
    return line;
}

bool EndsWithLineEnd(const QByteArray &contents)
{
    return contents.endsWith('\n') || contents.endsWith('\r');
}

// The line end the file's lines end with, as its first line shows it; CR LF for a file of one
// line or none. Lines added to the file take it.
QByteArray LineEndOf(const QByteArray &contents)
{
    const auto at = std::find_if(contents.cbegin(), contents.cend(), [](char c) { return c == '\n' || c == '\r'; });
    if (at == contents.cend())
        return "\r\n";
    if (*at == '\n')
        return "\n";
    return at + 1 != contents.cend() && at[1] == '\n' ? "\r\n" : "\r";
}

// The file as lines can be found in: the bytes of an ANSI file as they are; the text of a file
// whose byte-order mark names UTF-8 or UTF-16 as UTF-8, the mark set aside. Names and values go
// in and come out as ANSI bytes either way, and lines the writer does not touch keep their bytes.
struct ProfileText {
    enum Encoding { Ansi, Utf8, Utf16LE, Utf16BE };
    Encoding encoding = Ansi;
    QByteArray lines;
    bool clean = true; // decodes without a fault, so it can be written back as it was

    QByteArray ToLines(const QByteArray &ansi) const { return encoding == Ansi ? ansi : FromAnsi(ansi).toUtf8(); }
    QByteArray FromLines(const QByteArray &text) const
    {
        return encoding == Ansi ? text : ToAnsi(QString::fromUtf8(text));
    }
};

const QByteArray Utf8Mark("\xEF\xBB\xBF");
const QByteArray Utf16LEMark("\xFF\xFE");
const QByteArray Utf16BEMark("\xFE\xFF");

QByteArray EncodeProfile(const ProfileText &text);

ProfileText DecodeProfile(const QByteArray &file)
{
    if (file.startsWith(Utf8Mark))
        return {ProfileText::Utf8, file.sliced(Utf8Mark.size()), true};
    const bool little = file.startsWith(Utf16LEMark);
    if (!little && !file.startsWith(Utf16BEMark))
        return {ProfileText::Ansi, file, true};
    // The mark is set aside already: a second one is the text's first character, as behind a
    // UTF-8 mark, and kept, so that the file comes back as it was.
    QStringDecoder decoder(little ? QStringConverter::Utf16LE : QStringConverter::Utf16BE,
                           QStringConverter::Flag::ConvertInitialBom);
    const QString decoded = decoder.decode(QByteArrayView(file).sliced(2));
    ProfileText text{little ? ProfileText::Utf16LE : ProfileText::Utf16BE, decoded.toUtf8(), true};
    // An odd byte or a lone surrogate would not come back as it was.
    text.clean = EncodeProfile(text) == file;
    return text;
}

QByteArray EncodeProfile(const ProfileText &text)
{
    switch (text.encoding) {
    case ProfileText::Ansi:
        return text.lines;
    case ProfileText::Utf8:
        return Utf8Mark + text.lines;
    case ProfileText::Utf16LE:
    case ProfileText::Utf16BE: {
        const bool little = text.encoding == ProfileText::Utf16LE;
        QStringEncoder encoder(little ? QStringConverter::Utf16LE : QStringConverter::Utf16BE);
        // QString::fromUtf8 would drop a mark that opens the lines.
        QStringDecoder lines(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
        return (little ? Utf16LEMark : Utf16BEMark) + QByteArray(encoder.encode(lines.decode(text.lines)));
    }
    }
    return text.lines;
}

QByteArray Unquoted(const QByteArray &value)
{
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        return value.sliced(1, value.size() - 2);
    return value;
}

// A value that starts or ends with a blank or a quote character is written in double quotes,
// so that reading it back gives the same text. A line break inside a value would end the line.
QByteArray EncodedValue(QByteArray value)
{
    value.replace('\r', ' ').replace('\n', ' ');
    if (value.isEmpty())
        return value;
    auto needsQuotes = [](char c) { return IsBlank(c) || c == '"' || c == '\''; };
    if (needsQuotes(value.front()) || needsQuotes(value.back()))
        return '"' + value + '"';
    return value;
}

// Where the named section's header line is, and the last entry line in it (the header itself
// when the section has no entries). The first section of that name counts.
struct SectionPlace {
    ProfileLine header;
    ProfileLine lastEntry;
    std::optional<ProfileLine> matchingEntry;
};

std::optional<SectionPlace> FindSection(const QByteArray &contents, const QByteArray &section, const QByteArray &key)
{
    std::optional<SectionPlace> place;
    for (qsizetype start = 0; start < contents.size();) {
        const ProfileLine line = ParseLine(contents, start);
        start = line.next;
        if (line.kind == ProfileLine::Section) {
            if (place)
                break;
            if (SameName(line.name, section))
                place = SectionPlace{line, line, std::nullopt};
        } else if (line.kind == ProfileLine::Entry && place) {
            place->lastEntry = line;
            if (!place->matchingEntry && SameName(line.name, key))
                place->matchingEntry = line;
        }
    }
    return place;
}

// The whole file, or why it cannot be the settings file.
struct FileContents {
    QByteArray Bytes;
    QString Failure;
};

// Only a plain file is read: a FIFO, a device or a folder in its place is refused at once.
FileContents ReadWholeFile(const QString &path)
{
    QFile file;
    if (const auto failure = OpenPlainFileForReading(file, path))
        return {{}, *failure};
    if (file.size() > LargestSettingsFile)
        return {{}, TooLarge};
    // What the file says it holds and a byte more, for a file that grew since.
    FileContents contents{file.read(file.size() + 1), {}};
    if (file.error() != QFileDevice::NoError)
        return {{}, FileReason(file)};
    if (contents.Bytes.size() > LargestSettingsFile)
        return {{}, TooLarge};
    return contents;
}

bool Exists(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

// Whether the user's file is there: a link to a file not made yet makes none (the shipped one
// answers until the first save makes the file it leads to); a link that leads nowhere is there,
// for its read to say why.
bool UsersFileExists(const QString &path)
{
    QString behind;
    if (FileBehind(path, behind))
        return true;
    return Exists(behind);
}

// The file that holds the settings now: the shipped one until the user's own exists.
QString SourceOf(const SettingsLocation &file)
{
    return UsersFileExists(file.File) || file.Shipped.isEmpty() ? file.File : file.Shipped;
}

// A pause between two tries of the lock. In a program with an event loop its events go on
// meanwhile, so that a window waiting for the lock still redraws and answers.
void Pause(int milliseconds)
{
    QCoreApplication *const application = QCoreApplication::instance();
    if (!application || QThread::currentThread() != application->thread())
        return QThread::msleep(milliseconds);
    QEventLoop loop;
    QTimer::singleShot(milliseconds, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

// The settings lock: an advisory lock on rcon.ini.lock beside the file, which every writer of the
// file takes, whoever it runs as. The system lets go of it when its holder ends, so a killed
// writer holds up nothing. The pauses stay short and even, so that a writer that keeps taking
// the lock back cannot starve another for the whole wait.
std::optional<QString> TakeLock(FileLock &lock, const QString &lockFile)
{
    const QDeadlineTimer deadline(LockWaitMs);
    for (;;) {
        switch (lock.TryLock()) {
        case FileLock::Result::Locked:
            return std::nullopt;
        case FileLock::Result::Failed:
            return QStringLiteral("its lock file %1 cannot be opened: %2")
                .arg(QDir::toNativeSeparators(lockFile), lock.Failure());
        case FileLock::Result::HeldElsewhere:
            break;
        }
        if (deadline.hasExpired())
            return LockHeld.arg(QDir::toNativeSeparators(lockFile)).arg(LockWaitMs / 1000);
        Pause(LockPauseMs);
    }
}

QString ShippedFailure(const QString &shipped, const QString &reason)
{
    return QStringLiteral("the shipped settings file %1 cannot be read: %2")
        .arg(QDir::toNativeSeparators(shipped), reason);
}

// Why the shipped file behind a user's file not made yet cannot start it, if it cannot.
std::optional<QString> ShippedFileFailure(const SettingsLocation &file)
{
    if (file.Shipped.isEmpty() || UsersFileExists(file.File) || !Exists(file.Shipped))
        return std::nullopt;
    const FileContents shipped = ReadWholeFile(file.Shipped);
    if (shipped.Failure.isEmpty())
        return std::nullopt;
    return ShippedFailure(file.Shipped, shipped.Failure);
}

} // namespace

QByteArray FindProfileValue(const QByteArray &contents, const QByteArray &section, const QByteArray &key)
{
    const ProfileText text = DecodeProfile(contents);
    const auto place = FindSection(text.lines, TrimBlanks(text.ToLines(section)), TrimBlanks(text.ToLines(key)));
    if (!place || !place->matchingEntry)
        return {};
    return text.FromLines(Unquoted(place->matchingEntry->value));
}

std::optional<QByteArray> StoreProfileValue(const QByteArray &contents, const QByteArray &section,
                                            const QByteArray &key, const QByteArray &value)
{
    ProfileText text = DecodeProfile(contents);
    if (!text.clean)
        return std::nullopt;
    const QByteArray sectionName = TrimBlanks(text.ToLines(section));
    const QByteArray keyName = TrimBlanks(text.ToLines(key));
    QByteArray &lines = text.lines;
    const QByteArray lineEnd = LineEndOf(lines);
    const QByteArray entry = keyName + '=' + EncodedValue(text.ToLines(value));

    const auto place = FindSection(lines, sectionName, keyName);
    if (!place) {
        if (!lines.isEmpty() && !EndsWithLineEnd(lines))
            lines += lineEnd;
        lines += '[' + sectionName + ']' + lineEnd + entry + lineEnd;
    } else if (place->matchingEntry) {
        // The line keeps its own end, or its lack of one.
        const ProfileLine &old = *place->matchingEntry;
        lines.replace(old.start, old.textEnd - old.start, entry);
    } else {
        const ProfileLine &after = place->lastEntry;
        // A lone CR before a line that opens with LF would take that LF as its own.
        const QByteArray end = lineEnd == "\r" && lines.mid(after.next, 1) == "\n" ? QByteArray("\r\n") : lineEnd;
        lines.insert(after.next, after.terminated ? entry + end : lineEnd + entry + end);
    }
    return EncodeProfile(text);
}

QString ProgramFolder()
{
    return QFileInfo(QCoreApplication::applicationFilePath()).canonicalPath();
}

QString UserSettingsFolder()
{
    const QString base = UserConfigurationFolder();
    if (base.isEmpty())
        return {};
    return QDir(base).filePath(QStringLiteral("kestrow"));
}

bool CanSaveAt(const QString &path)
{
    const QFileInfo info(path);
    if (!FolderTakesNewFiles(info.absolutePath()))
        return false;
    return !Exists(path) || (info.isFile() && info.isWritable() && info.permission(QFileDevice::WriteOwner));
}

SettingsLocation LocateSettings(const QString &programFolder, const QString &userFolder)
{
    const QString shipped = QDir(programFolder).filePath(QStringLiteral("rcon.ini"));
    const bool portable = IsPortableFolder(programFolder);
    if (portable && (CanSaveAt(shipped) || userFolder.isEmpty()))
        return {shipped};
    if (userFolder.isEmpty())
        return {QString(), shipped};
    return {QDir(userFolder).filePath(QStringLiteral("rcon.ini")), shipped};
}

SettingsLocation SettingsPath()
{
    return LocateSettings(ProgramFolder(), UserSettingsFolder());
}

SettingsStart PrepareSettings(const QString &programFolder, const QString &userFolder)
{
    SettingsStart start{LocateSettings(programFolder, userFolder), {}};
    const SettingsLocation &place = start.Location;
    if (place.Shipped.isEmpty() || place.File.isEmpty() || UsersFileExists(place.File))
        return start;
    const QString own = QDir::toNativeSeparators(place.File);
    const QString folder = QDir::toNativeSeparators(programFolder);
    if (IsPortableFolder(programFolder)) {
        start.Note = QStringLiteral("The settings cannot be saved beside the programs in %1, a portable copy: %2. "
                                    "They are kept in %3 instead.\n\nTo keep them beside the programs, make "
                                    "that folder one you may write to.")
                         .arg(folder,
                              FolderTakesNewFiles(programFolder) ? QStringLiteral("its rcon.ini cannot be written")
                                                                 : QStringLiteral("the folder cannot be written"),
                              own);
        return start;
    }
    // The shipped file holds SCHEME alone; the windows write MAIN and MARBREL.
    const FileContents earlier = ReadWholeFile(place.Shipped);
    if (!earlier.Failure.isEmpty())
        return start;
    const QByteArray lines = DecodeProfile(earlier.Bytes).lines;
    if (!FindSection(lines, "MAIN", {}) && !FindSection(lines, "MARBREL", {}))
        return start;
    std::optional<QString> failure = MakeFolder(QFileInfo(place.File).absolutePath());
    if (!failure)
        failure = SaveWholeFile(place.File, earlier.Bytes);
    const QString old = QDir::toNativeSeparators(place.Shipped);
    start.Note = failure ? QStringLiteral("The settings an earlier version saved in the program folder, in %1, "
                                          "could not be moved to %2: %3.\n\nThey are read from there until the "
                                          "first save; check that you may write to %2.")
                               .arg(old, own, *failure)
                         : QStringLiteral("The settings an earlier version saved in the program folder, in %1, "
                                          "are now kept in %2, where uninstalling and upgrading leave them.")
                               .arg(old, own);
    return start;
}

QString ReadSetting(const QString &section, const QString &key, const SettingsLocation &file)
{
    const FileContents contents = ReadWholeFile(SourceOf(file));
    if (!contents.Failure.isEmpty())
        return {};
    return FromAnsi(FindProfileValue(contents.Bytes, ToAnsi(section), ToAnsi(key)));
}

std::optional<QString> WriteSetting(const QString &section, const QString &key, const QString &value,
                                    const SettingsLocation &file)
{
    return WriteSettings({{section, key, value}}, file);
}

std::optional<QString> WriteSettings(const QList<SettingValue> &values, const SettingsLocation &file)
{
    // The first write of a user's own file starts from the shipped one, so its keys (the default
    // scheme among them) are all there. A shipped file that cannot be read is named as what is at
    // fault, before any folder is made for a save that cannot succeed.
    if (file.File.isEmpty())
        return QStringLiteral("the system names no folder for your own settings");
    if (const auto failure = ShippedFileFailure(file))
        return failure;
    if (const auto failure = MakeFolder(QFileInfo(file.File).absolutePath()))
        return failure;
    // The file behind a link is what is saved and locked: two programs that reach one file by two
    // paths take one lock. What is no plain file is not replaced by one. A file its owner made
    // read-only stays as it is, for root too: renaming a new file over it would need only a
    // writable folder.
    QString real;
    if (const auto failure = FileBehind(file.File, real))
        return failure;
    if (const auto failure = WhyNotAPlainFile(real))
        return failure;
    if (Exists(real) && !CanSaveAt(real))
        return FolderTakesNewFiles(QFileInfo(real).absolutePath())
                   ? QStringLiteral("the file is read-only")
                   : QStringLiteral("its folder takes no new files, and settings are never rewritten in place");

    // The other program may write at the same moment: the lock makes read, change and write
    // one step.
    const QString lockFile = real + QStringLiteral(".lock");
    FileLock lock(lockFile);
    if (const auto failure = TakeLock(lock, lockFile))
        return failure;

    const QString source = SourceOf(file);
    FileContents contents;
    if (Exists(source)) {
        contents = ReadWholeFile(source);
        if (!contents.Failure.isEmpty())
            return source == file.File ? contents.Failure : ShippedFailure(source, contents.Failure);
    }

    QByteArray updated = contents.Bytes;
    for (const SettingValue &setting : values) {
        const auto stored =
            StoreProfileValue(updated, ToAnsi(setting.Section), ToAnsi(setting.Key), ToAnsi(setting.Value));
        if (!stored)
            return QStringLiteral("it is UTF-16 text that does not decode cleanly, and is left as it is");
        updated = *stored;
    }
    if (updated.size() > LargestSettingsFile)
        return WouldBeTooLarge;
    return SaveWholeFile(file.File, updated);
}

std::optional<QString> WhileLocked(const QString &path, const std::function<std::optional<QString>()> &work)
{
    const QString lockFile = path + QStringLiteral(".lock");
    FileLock lock(lockFile);
    if (const auto failure = TakeLock(lock, lockFile))
        return failure;
    return work();
}

std::optional<QString> SettingsReadFailure(const SettingsLocation &file)
{
    const QString source = SourceOf(file);
    if (!Exists(source))
        return std::nullopt;
    const FileContents contents = ReadWholeFile(source);
    if (contents.Failure.isEmpty())
        return std::nullopt;
    return QStringLiteral("The settings file %1 cannot be read: %2.\n\nThe window starts without the settings it "
                          "holds; check that it is a plain file you may read.")
        .arg(QDir::toNativeSeparators(source), contents.Failure);
}

QString SettingsNotSavedMessage(const QString &file, const QString &reason)
{
    // The advice fits what stopped the save; the path on a line of its own, where the message box
    // keeps it whole.
    QString advice = QStringLiteral("Check that you may write to this file and its folder, and that the disk is not "
                                    "full.");
    if (reason == WouldBeTooLarge)
        advice = QStringLiteral("Check what else the file holds: settings take a few hundred bytes.");
    else if (reason.startsWith(LockHeld.section(QLatin1Char('%'), 0, 0)))
        advice = QStringLiteral("Another program is saving to this file, or is stuck in a save: check which one "
                                "(a Kestrow or Marbrel window closing), and let it finish or end it.");
    QString why = reason;
    if (!why.isEmpty())
        why[0] = why[0].toUpper();
    return QStringLiteral("The settings could not be saved to the file\n%1\n\n%2.\n\n%3")
        .arg(QDir::toNativeSeparators(file), why, advice);
}
