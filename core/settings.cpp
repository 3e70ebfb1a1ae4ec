#include "settings.h"

#include "ansi.h"

#include "filesave.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QStandardPaths>

#include <optional>

namespace {

// A settings file is a few hundred bytes; anything past this is not one, and is neither
// read into memory nor rewritten.
constexpr qint64 LargestSettingsFile = 64 * 1024 * 1024;
constexpr int LockWaitMs = 5000;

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

// One line of the file: where it starts, where its text ends (before CR LF or LF) and where
// the next line starts.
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
    qsizetype lineFeed = contents.indexOf('\n', start);
    line.terminated = lineFeed >= 0;
    line.next = line.terminated ? lineFeed + 1 : contents.size();
    qsizetype textEnd = line.terminated ? lineFeed : contents.size();
    if (textEnd > start && contents.at(textEnd - 1) == '\r')
        --textEnd;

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
    FileContents contents{file.read(LargestSettingsFile + 1), {}};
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
    const auto place = FindSection(contents, TrimBlanks(section), TrimBlanks(key));
    if (!place || !place->matchingEntry)
        return {};
    return Unquoted(place->matchingEntry->value);
}

QByteArray StoreProfileValue(const QByteArray &contents, const QByteArray &section, const QByteArray &key,
                             const QByteArray &value)
{
    const QByteArray sectionName = TrimBlanks(section);
    const QByteArray keyName = TrimBlanks(key);
    const QByteArray entry = keyName + '=' + EncodedValue(value) + "\r\n";
    QByteArray updated = contents;

    const auto place = FindSection(contents, sectionName, keyName);
    if (!place) {
        if (!updated.isEmpty() && !updated.endsWith('\n'))
            updated += "\r\n";
        return updated + '[' + sectionName + "]\r\n" + entry;
    }
    if (place->matchingEntry) {
        const ProfileLine &old = *place->matchingEntry;
        return updated.replace(old.start, old.next - old.start, entry);
    }
    const ProfileLine &after = place->lastEntry;
    return updated.insert(after.next, after.terminated ? entry : "\r\n" + entry);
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
    const QString &source = Exists(file.File) || file.Shipped.isEmpty() ? file.File : file.Shipped;
    const FileContents contents = ReadWholeFile(source);
    if (!contents.Failure.isEmpty())
        return {};
    return FromAnsi(FindProfileValue(contents.Bytes, ToAnsi(section), ToAnsi(key)));
}

std::optional<QString> WriteSetting(const QString &section, const QString &key, const QString &value,
                                    const SettingsLocation &file)
{
    const QString folder = QFileInfo(file.File).absolutePath();
    if (!QDir().mkpath(folder))
        return QStringLiteral("the folder %1 cannot be made").arg(QDir::toNativeSeparators(folder));

    // The other program may write at the same moment: the lock makes read, change and write
    // one step.
    QLockFile lock(LockFileFor(file.File));
    if (!lock.tryLock(LockWaitMs)) {
        if (lock.error() == QLockFile::LockFailedError)
            return QStringLiteral("another program kept its lock file %1 for %2 seconds")
                .arg(QDir::toNativeSeparators(LockFileFor(file.File)))
                .arg(LockWaitMs / 1000);
        return QStringLiteral("its lock file %1 cannot be made").arg(QDir::toNativeSeparators(LockFileFor(file.File)));
    }

    // The first write of a user's own file starts from the shipped one, so its keys (the default
    // scheme among them) are all there.
    const bool exists = Exists(file.File);
    const QString source = exists || file.Shipped.isEmpty() ? file.File : file.Shipped;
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

    return SaveWholeFile(file.File,
                         StoreProfileValue(contents.Bytes, ToAnsi(section), ToAnsi(key), ToAnsi(value)));
}

QString SettingsNotSavedMessage(const QString &file, const QString &reason)
{
    return QStringLiteral("The settings could not be saved to %1: %2.\n\n"
                          "Check that you may write to this file and its folder, and that the disk is not full.")
        .arg(QDir::toNativeSeparators(file), reason);
}
