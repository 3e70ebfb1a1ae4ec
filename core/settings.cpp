#include "settings.h"

#include "ansi.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSaveFile>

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

std::optional<QByteArray> ReadWholeFile(const QString &path)
{
    const QFileInfo info(path);
    if (!info.isFile() || info.size() > LargestSettingsFile)
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray contents = file.read(LargestSettingsFile + 1);
    if (contents.size() > LargestSettingsFile)
        return std::nullopt;
    return contents;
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

QString SettingsPath()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/rcon.ini");
}

QString ReadSetting(const QString &section, const QString &key, const QString &file)
{
    const auto contents = ReadWholeFile(file);
    if (!contents)
        return {};
    return FromAnsi(FindProfileValue(*contents, ToAnsi(section), ToAnsi(key)));
}

void WriteSetting(const QString &section, const QString &key, const QString &value, const QString &file)
{
    // The other program may write at the same moment: the lock makes read, change and write
    // one step, and the rename of QSaveFile means a reader sees the old file or the new one.
    QLockFile lock(file + QStringLiteral(".lock"));
    if (!lock.tryLock(LockWaitMs))
        return;

    QByteArray contents;
    const QFileInfo info(file);
    const bool exists = info.exists() || info.isSymLink();
    if (exists) {
        // A file its owner made read-only stays as it is, for root too: renaming a new file
        // over it would need only a writable folder.
        const auto existing = ReadWholeFile(file);
        if (!existing || !info.isWritable() || !info.permission(QFileDevice::WriteOwner))
            return;
        contents = *existing;
    }

    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly))
        return;
    if (exists)
        out.setPermissions(info.permissions());
    out.write(StoreProfileValue(contents, ToAnsi(section), ToAnsi(key), ToAnsi(value)));
    out.commit();
}
