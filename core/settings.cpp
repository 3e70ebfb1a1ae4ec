#include "settings.h"

#include "ansi.h"
#include "filesave.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTemporaryFile>
#include <QThread>

#include <algorithm>
#include <optional>

namespace {

// A settings file is a few hundred bytes; anything past this is not one, and is neither
// read into memory nor rewritten.
constexpr qint64 LargestSettingsFile = 64 * 1024 * 1024;
constexpr int LockWaitMs = 5000;
constexpr int LockPauseMs = 5;
constexpr int StaleCopySeconds = 10;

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

FileContents ReadWholeFile(const QString &path)
{
    const QFileInfo info(path);
    if (info.isDir())
        return {{}, QStringLiteral("a folder of that name is in the way")};
    if (info.size() > LargestSettingsFile)
        return {{}, QStringLiteral("it is larger than 64 MB, too large to be a settings file")};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {{}, file.errorString()};
    // What the file says it holds and a byte more, read on to the limit only where it holds more
    // (a device): a buffer of the limit's size for each read of a few hundred bytes costs more
    // than the read, and under the sanitizers a thousand times more.
    const qint64 told = qMin(file.size(), LargestSettingsFile);
    FileContents contents{file.read(told + 1), {}};
    if (contents.Bytes.size() > told && file.error() == QFileDevice::NoError)
        contents.Bytes += file.read(LargestSettingsFile + 1 - contents.Bytes.size());
    if (file.error() != QFileDevice::NoError)
        return {{}, file.errorString()};
    if (contents.Bytes.size() > LargestSettingsFile)
        return {{}, QStringLiteral("it is larger than 64 MB, too large to be a settings file")};
    return contents;
}

bool Exists(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

// The file that holds the settings now: the shipped one until the user's own exists.
QString SourceOf(const SettingsLocation &file)
{
    return Exists(file.File) || file.Shipped.isEmpty() ? file.File : file.Shipped;
}

// QLockFile does not say why it could not make its file; a file of our own in the same folder
// finds out (a full disk, a folder that takes no files).
QString WhyNoFileCanBeMade(const QString &folder)
{
    QTemporaryFile probe(QDir(folder).filePath(QStringLiteral(".kestrow-probe-XXXXXX")));
    if (!probe.open())
        return probe.errorString();
    if (probe.write("lock", 4) != 4 || !probe.flush())
        return probe.errorString();
    return QStringLiteral("the reason is not known");
}

// The replacing copy of a settings file takes the file's name and six random letters (QSaveFile
// links it under that name, then renames it over the file); a writer killed between the two
// leaves it behind. Such a name mixes the letters' cases past its first one, which keeps clear of
// names a person gives a copy ("rcon.ini.backup", "rcon.ini.Backup"). A copy only a few seconds
// old may be another writer's, on its way.
bool IsStaleCopy(const QFileInfo &candidate, const QString &fileName)
{
    const QString suffix = candidate.fileName().mid(fileName.size() + 1);
    if (!candidate.fileName().startsWith(fileName + QLatin1Char('.')) || suffix.size() != 6 || !candidate.isFile())
        return false;
    bool laterUpper = false;
    bool lower = false;
    for (qsizetype i = 0; i < suffix.size(); ++i) {
        const char16_t c = suffix.at(i).unicode();
        if (c >= u'a' && c <= u'z')
            lower = true;
        else if (c >= u'A' && c <= u'Z')
            laterUpper = laterUpper || i > 0;
        else
            return false;
    }
    return lower && laterUpper && candidate.lastModified().secsTo(QDateTime::currentDateTime()) > StaleCopySeconds;
}

void RemoveStaleCopies(const QString &file)
{
    const QFileInfo info(file);
    const QFileInfoList candidates = info.absoluteDir().entryInfoList({info.fileName() + QStringLiteral(".??????")},
                                                                      QDir::Files | QDir::Hidden | QDir::System);
    for (const QFileInfo &candidate : candidates) {
        if (IsStaleCopy(candidate, info.fileName()))
            QFile::remove(candidate.absoluteFilePath());
    }
}

// QLockFile's own wait doubles its pauses (0.1 s, 0.2 s, ... ), so a writer that keeps taking the
// lock back can starve it for the whole wait; short, even pauses give it its turn.
bool TakeLock(QLockFile &lock)
{
    const QDeadlineTimer deadline(LockWaitMs);
    while (!lock.tryLock(0)) {
        if (lock.error() != QLockFile::LockFailedError || deadline.hasExpired())
            return false;
        QThread::msleep(LockPauseMs);
    }
    return true;
}

// The lock lives beside the file, where both programs find it; a folder that takes no new files
// (the file itself may still be written there) gets it in the temporary folder instead, under a
// name made from the file's path.
QString LockFileFor(const QString &file)
{
    const QFileInfo info(file);
    if (QFileInfo(info.absolutePath()).isWritable())
        return file + QStringLiteral(".lock");
    const QString where = info.exists() ? info.canonicalFilePath() : info.absoluteFilePath();
    const QByteArray hash = QCryptographicHash::hash(where.toUtf8(), QCryptographicHash::Sha1).toHex().left(16);
    return QDir(QDir::tempPath()).filePath(QStringLiteral("kestrow-settings-%1.lock").arg(QString::fromLatin1(hash)));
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
    const QByteArray entry = keyName + '=' + EncodedValue(text.ToLines(value)) + "\r\n";
    QByteArray &lines = text.lines;

    const auto place = FindSection(lines, sectionName, keyName);
    if (!place) {
        if (!lines.isEmpty() && !EndsWithLineEnd(lines))
            lines += "\r\n";
        lines += '[' + sectionName + "]\r\n" + entry;
    } else if (place->matchingEntry) {
        const ProfileLine &old = *place->matchingEntry;
        lines.replace(old.start, old.next - old.start, entry);
    } else {
        const ProfileLine &after = place->lastEntry;
        lines.insert(after.next, after.terminated ? entry : "\r\n" + entry);
    }
    return EncodeProfile(text);
}

QString ProgramFolder()
{
    return QFileInfo(QCoreApplication::applicationFilePath()).canonicalPath();
}

QString UserSettingsFolder()
{
#ifdef Q_OS_WIN
    // The roaming folder, so the settings follow the user from machine to machine.
    QString base = qEnvironmentVariable("APPDATA");
    if (base.isEmpty())
        base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
#else
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
#endif
    if (base.isEmpty())
        return {};
    return QDir(base).filePath(QStringLiteral("kestrow"));
}

bool CanWriteInPlace(const QString &path)
{
    const QFileInfo info(path);
    if (Exists(path))
        return info.isFile() && info.isWritable() && info.permission(QFileDevice::WriteOwner);
    return QFileInfo(info.absolutePath()).isWritable();
}

SettingsLocation LocateSettings(const QString &programFolder, const QString &userFolder)
{
    const QString shipped = QDir(programFolder).filePath(QStringLiteral("rcon.ini"));
    if (CanWriteInPlace(shipped) || userFolder.isEmpty())
        return {shipped};
    return {QDir(userFolder).filePath(QStringLiteral("rcon.ini")), shipped};
}

SettingsLocation SettingsPath()
{
    return LocateSettings(ProgramFolder(), UserSettingsFolder());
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
    if (const auto failure = MakeFolder(QFileInfo(file.File).absolutePath()))
        return failure;

    // The other program may write at the same moment: the lock makes read, change and write
    // one step.
    const QString lockFile = LockFileFor(file.File);
    QLockFile lock(lockFile);
    if (!TakeLock(lock)) {
        if (lock.error() == QLockFile::LockFailedError)
            return QStringLiteral("another program kept its lock file %1 for %2 seconds")
                .arg(QDir::toNativeSeparators(lockFile))
                .arg(LockWaitMs / 1000);
        return QStringLiteral("its lock file %1 cannot be made: %2")
            .arg(QDir::toNativeSeparators(lockFile), WhyNoFileCanBeMade(QFileInfo(lockFile).absolutePath()));
    }

    RemoveStaleCopies(file.File);

    // The first write of a user's own file starts from the shipped one, so its keys (the default
    // scheme among them) are all there.
    const bool exists = Exists(file.File);
    const QString source = SourceOf(file);
    FileContents contents;
    if (Exists(source)) {
        contents = ReadWholeFile(source);
        if (!contents.Failure.isEmpty())
            return contents.Failure;
    }
    // A file its owner made read-only stays as it is, for root too: renaming a new file over it
    // would need only a writable folder.
    if (exists && !CanWriteInPlace(file.File))
        return QStringLiteral("the file is read-only");

    const auto updated = StoreProfileValue(contents.Bytes, ToAnsi(section), ToAnsi(key), ToAnsi(value));
    if (!updated)
        return QStringLiteral("it is UTF-16 text that does not decode cleanly, and is left as it is");
    return SaveWholeFile(file.File, *updated);
}

QString SettingsNotSavedMessage(const QString &file, const QString &reason)
{
    return QStringLiteral("The settings could not be saved to %1: %2.\n\n"
                          "Check that you may write to this file and its folder, and that the disk is not full.")
        .arg(QDir::toNativeSeparators(file), reason);
}
