// Arbitrary bytes as rcon.ini and one write into it, through the byte functions and, when the
// input asks, through the file functions on a file of its own. Whatever the file holds, the value
// written reads back, every other key reads as before, only the key's line changes (or one is
// added), and the file keeps its encoding; only UTF-16 that would not come back as it was is
// refused, and then the file stays as it was.
//
// An input is four header bytes, then the section, key and value bytes they call for, then the file:
//   0  bits 0-1: the section is 0 the n-th one the file names, 1 one of the programs' own,
//      2 or 3 the input's own bytes; bits 2-3: the same for the key; bits 4-5: 2 through the
//      file functions too, 3 through them with the file shipped behind a user's file not made yet
//   1  the section's n, or the length of its bytes (up to 63)
//   2  the key's n, or the length of its bytes (up to 63)
//   3  the length of the value's bytes
#include "ansi.h"
#include "settings.h"

#include <QDir>
#include <QFile>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>

namespace {

const QByteArray Sections[] = {"MAIN", "SCHEME", "MARBREL"};
const QByteArray Keys[] = {"LastIP",      "LastPort",   "LastPoll",   "LastTitle",   "Path",       "FormFore",
                           "FormBack",    "ConFore",    "ConBack",    "TBoxFore",    "TBoxBack",   "DefFormFore",
                           "DefFormBack", "DefConFore", "DefConBack", "DefTBoxFore", "DefTBoxBack"};
// Enough of the file's own keys to see a neighbour change, few enough to keep each run short;
// fewer through the files, where each read is a read of the file.
constexpr int MostKeysChecked = 12;
constexpr int MostKeysCheckedInFiles = 6;

const QByteArray Utf8Mark("\xEF\xBB\xBF");
const QByteArray Utf16LEMark("\xFF\xFE");
const QByteArray Utf16BEMark("\xFE\xFF");

void Require(bool holds, const char *what)
{
    if (holds)
        return;
    std::fprintf(stderr, "fuzz_settings: %s\n", what);
    std::abort();
}

bool IsBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

QString Trimmed(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && IsBlank(text.at(begin)))
        ++begin;
    while (end > begin && IsBlank(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

QByteArray Trimmed(const QByteArray &name)
{
    return ToAnsi(Trimmed(FromAnsi(name)));
}

QByteArray MarkOf(const QByteArray &file)
{
    for (const QByteArray &mark : {Utf8Mark, Utf16LEMark, Utf16BEMark}) {
        if (file.startsWith(mark))
            return mark;
    }
    return {};
}

bool IsUtf16(const QByteArray &file)
{
    const QByteArray mark = MarkOf(file);
    return mark == Utf16LEMark || mark == Utf16BEMark;
}

QString DecodedUtf16(const QByteArray &file)
{
    // A second mark behind the first is the text's first character.
    QStringDecoder decoder(file.startsWith(Utf16LEMark) ? QStringConverter::Utf16LE : QStringConverter::Utf16BE,
                           QStringConverter::Flag::ConvertInitialBom);
    return decoder.decode(QByteArrayView(file).sliced(2));
}

// UTF-16 that is no clean text: an odd byte at the end, or half of a surrogate pair alone.
bool IsFaultyUtf16(const QByteArray &file)
{
    if (file.size() % 2 != 0)
        return true;
    const bool little = file.startsWith(Utf16LEMark);
    bool lowDue = false;
    for (qsizetype i = 2; i < file.size(); i += 2) {
        const auto first = static_cast<uchar>(file.at(i));
        const auto second = static_cast<uchar>(file.at(i + 1));
        const char16_t unit = little ? (second << 8 | first) : (first << 8 | second);
        const bool low = unit >= 0xDC00 && unit <= 0xDFFF;
        if (low != lowDue)
            return true;
        lowDue = unit >= 0xD800 && unit <= 0xDBFF;
    }
    return lowDue;
}

// The file as characters, one per byte but for UTF-16: where a change is, is where lines differ.
QString AsCharacters(const QByteArray &file)
{
    return IsUtf16(file) ? DecodedUtf16(file) : QString::fromLatin1(file);
}

// The file's text as the names in it are spelled, read as the programs pass names: ANSI bytes.
QString AsText(const QByteArray &file)
{
    const QByteArray mark = MarkOf(file);
    if (mark == Utf8Mark)
        return QStringDecoder(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom)
            .decode(file.sliced(mark.size()));
    if (!mark.isEmpty())
        return DecodedUtf16(file);
    return FromAnsi(file);
}

struct Name {
    QByteArray Section;
    QByteArray Key;
};

// The section and key names the file holds, in order: what a person who edits it would read.
struct NamesInFile {
    QList<QByteArray> Sections;
    QList<Name> Keys;
};

NamesInFile NamesIn(const QByteArray &file)
{
    NamesInFile names;
    QByteArray section;
    bool inSection = false;
    const QString text = AsText(file);
    for (qsizetype start = 0; start <= text.size();) {
        qsizetype end = start;
        while (end < text.size() && text.at(end) != QLatin1Char('\r') && text.at(end) != QLatin1Char('\n'))
            ++end;
        const QString line = Trimmed(text.mid(start, end - start));
        start = end + 1;
        if (line.startsWith(QLatin1Char('['))) {
            const qsizetype close = line.indexOf(QLatin1Char(']'));
            section = ToAnsi(line.mid(1, close < 0 ? -1 : close - 1));
            inSection = true;
            names.Sections.append(section);
        } else if (inSection && !line.startsWith(QLatin1Char(';')) && line.contains(QLatin1Char('='))) {
            names.Keys.append({section, ToAnsi(line.first(line.indexOf(QLatin1Char('='))))});
        }
    }
    return names;
}

// A name of the input's own bytes, made one the programs could pass: no line break in it, no
// "]" in a section, no "=" in a key, and a key opens neither a comment nor a section.
QByteArray StorableName(QByteArray name, bool section)
{
    for (char &c : name) {
        if (c == '\r' || c == '\n' || c == (section ? ']' : '='))
            c = '_';
    }
    qsizetype first = 0;
    while (first < name.size() && (name.at(first) == ' ' || name.at(first) == '\t'))
        ++first;
    if (!section && first < name.size() && (name.at(first) == ';' || name.at(first) == '['))
        name[first] = '_';
    return name;
}

// What reading back a written value gives: the file holds it on one line, its ends kept by quotes.
QByteArray AsReadBack(QByteArray value)
{
    return value.replace('\r', ' ').replace('\n', ' ');
}

bool SameName(const Name &a, const Name &b)
{
    return Trimmed(a.Section).compare(Trimmed(b.Section), Qt::CaseInsensitive) == 0 &&
           Trimmed(a.Key).compare(Trimmed(b.Key), Qt::CaseInsensitive) == 0;
}

// Everything but one line of the old file is in the new one: what differs holds no line
// end but the one of the line it replaced.
bool OnlyOneLineChanged(const QString &before, const QString &after)
{
    const qsizetype shorter = qMin(before.size(), after.size());
    qsizetype prefix = 0;
    while (prefix < shorter && before.at(prefix) == after.at(prefix))
        ++prefix;
    qsizetype suffix = 0;
    while (suffix < shorter - prefix && before.at(before.size() - 1 - suffix) == after.at(after.size() - 1 - suffix))
        ++suffix;
    QString removed = before.mid(prefix, before.size() - prefix - suffix);
    if (removed.endsWith(QLatin1String("\r\n")))
        removed.chop(2);
    else if (removed.endsWith(QLatin1Char('\r')) || removed.endsWith(QLatin1Char('\n')))
        removed.chop(1);
    return !removed.contains(QLatin1Char('\r')) && !removed.contains(QLatin1Char('\n'));
}

QByteArray ReadBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void WriteBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    Require(file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size(),
            "the input could not be written as a file");
}

// One folder for the whole run, made once: the file written where it is, or shipped behind a
// user's file that each input starts without.
struct Folders {
    QTemporaryDir Root;
    QString Plain;
    QString Program;
    QString User;
    Folders()
        : Plain(Root.filePath(QStringLiteral("plain"))), Program(Root.filePath(QStringLiteral("program"))),
          User(Root.filePath(QStringLiteral("config/kestrow")))
    {
        Require(Root.isValid() && QDir().mkpath(Plain) && QDir().mkpath(Program), "no temporary folder");
    }
};

Folders &TheFolders()
{
    static Folders folders;
    return folders;
}

// The reads of the keys checked, before and after the write, agree with what was written.
void RequireReadsAfterTheWrite(const QList<Name> &checked, const Name &written, const QByteArray &value,
                               const QList<QByteArray> &before, const QList<QByteArray> &after)
{
    for (qsizetype i = 0; i < checked.size(); ++i) {
        if (SameName(checked.at(i), written))
            Require(after.at(i) == AsReadBack(value), "the value written does not read back");
        else
            Require(after.at(i) == before.at(i), "another key reads otherwise after the write");
    }
}

// The same write through WriteSetting on a file, ReadSetting before and after: the file ends up as
// StoreProfileValue gives it (as it was, when that refuses), and the reads say what they said of
// the bytes.
void ThroughTheFiles(const QByteArray &contents, const Name &written, const QByteArray &value,
                     const std::optional<QByteArray> &stored, QList<Name> checked, bool shipped)
{
    Folders &folders = TheFolders();
    SettingsLocation location(folders.Plain + QStringLiteral("/rcon.ini"));
    if (shipped) {
        location =
            SettingsLocation(folders.User + QStringLiteral("/rcon.ini"), folders.Program + QStringLiteral("/rcon.ini"));
        QDir(folders.User).removeRecursively();
        WriteBytes(location.Shipped, contents);
    } else {
        WriteBytes(location.File, contents);
    }
    checked = checked.first(qMin<qsizetype>(checked.size(), MostKeysCheckedInFiles));
    auto readAll = [&] {
        QList<QByteArray> values;
        for (const Name &name : checked)
            values.append(ToAnsi(ReadSetting(FromAnsi(name.Section), FromAnsi(name.Key), location)));
        return values;
    };
    const QList<QByteArray> before = readAll();
    for (qsizetype i = 0; i < checked.size(); ++i)
        Require(before.at(i) == FindProfileValue(contents, checked.at(i).Section, checked.at(i).Key),
                "a file read differs from the bytes");

    const auto failure = WriteSetting(FromAnsi(written.Section), FromAnsi(written.Key), FromAnsi(value), location);
    Require(failure.has_value() == !stored.has_value(), "the file write and the byte write disagree");
    if (shipped)
        Require(ReadBytes(location.Shipped) == contents, "the shipped file changed");
    if (failure) {
        Require(!failure->isEmpty(), "a refused write gives no reason");
        Require(shipped ? !QFile::exists(location.File) : ReadBytes(location.File) == contents,
                "a refused write changed the file");
        Require(readAll() == before, "a refused write changed a read");
        return;
    }
    Require(ReadBytes(location.File) == *stored, "the file is not what StoreProfileValue gives");
    RequireReadsAfterTheWrite(checked, written, value, before, readAll());
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // Nothing here reaches for the user's own folder, and nothing ever should in a fuzz run.
    qputenv("XDG_CONFIG_HOME", TheFolders().Root.filePath(QStringLiteral("config")).toLocal8Bit());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 4)
        return 0;
    const uint8_t how = data[0];
    const QByteArray input(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    qsizetype at = 4;
    auto take = [&](qsizetype length) {
        const QByteArray bytes = input.mid(at, length);
        at = qMin(at + length, input.size());
        return bytes;
    };
    const int sectionFrom = how & 3;
    const int keyFrom = (how >> 2) & 3;
    const int through = (how >> 4) & 3;
    const QByteArray ownSection = sectionFrom >= 2 ? StorableName(take(data[1] % 64), true) : QByteArray();
    const QByteArray ownKey = keyFrom >= 2 ? StorableName(take(data[2] % 64), false) : QByteArray();
    const QByteArray value = take(data[3]);
    const QByteArray contents = input.sliced(at);

    const NamesInFile names = NamesIn(contents);
    Name written;
    if (sectionFrom == 0 && !names.Sections.isEmpty())
        written.Section = names.Sections.at(data[1] % names.Sections.size());
    else if (sectionFrom < 2)
        written.Section = Sections[data[1] % std::size(Sections)];
    else
        written.Section = ownSection;
    if (keyFrom == 0 && !names.Keys.isEmpty())
        written.Key = names.Keys.at(data[2] % names.Keys.size()).Key;
    else if (keyFrom < 2)
        written.Key = Keys[data[2] % std::size(Keys)];
    else
        written.Key = ownKey;

    // The key written, the programs' first keys, and the file's own.
    QList<Name> checked = {written, {"MAIN", "LastIP"}, {"SCHEME", "FormBack"}, {"MARBREL", "LastTitle"}};
    for (const Name &name : names.Keys) {
        if (checked.size() >= MostKeysChecked)
            break;
        checked.append(name);
    }
    QList<QByteArray> before;
    for (const Name &name : checked)
        before.append(FindProfileValue(contents, name.Section, name.Key));

    const auto stored = StoreProfileValue(contents, written.Section, written.Key, value);
    Require(stored.has_value() != (IsUtf16(contents) && IsFaultyUtf16(contents)),
            stored ? "faulty UTF-16 rewritten" : "a write refused that could be made");
    if (through >= 2)
        ThroughTheFiles(contents, written, value, stored, checked, through == 3);
    if (!stored)
        return 0;

    const QByteArray &updated = *stored;
    Require(MarkOf(updated) == MarkOf(contents), "the write changed the file's encoding");
    QList<QByteArray> after;
    for (const Name &name : checked)
        after.append(FindProfileValue(updated, name.Section, name.Key));
    RequireReadsAfterTheWrite(checked, written, value, before, after);
    Require(OnlyOneLineChanged(AsCharacters(contents), AsCharacters(updated)), "more than the key's line changed");
    Require(StoreProfileValue(updated, written.Section, written.Key, value) == stored,
            "writing the same value again changed the file");
    return 0;
}
