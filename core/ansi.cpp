#include "ansi.h"

#include "replyassembler.h"

#include <array>
#include <optional>

namespace {

// Code points of the bytes 0x80-0x9F. The five bytes Windows-1252 leaves unassigned
// (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to the C1 controls of the same number.
constexpr std::array<char16_t, 32> HighControlRange = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

char16_t CodePointOf(unsigned char byte)
{
    if (byte >= 0x80 && byte <= 0x9F)
        return HighControlRange[byte - 0x80];
    return byte;
}

// The byte of a character in the code page, or nothing when the code page has none for it.
std::optional<char> ByteIfAny(char16_t codePoint)
{
    if (codePoint < 0x80 || (codePoint >= 0xA0 && codePoint <= 0xFF))
        return static_cast<char>(codePoint);
    for (std::size_t i = 0; i < HighControlRange.size(); ++i) {
        if (HighControlRange[i] == codePoint)
            return static_cast<char>(0x80 + i);
    }
    return std::nullopt;
}

char ByteOf(char16_t codePoint)
{
    return ByteIfAny(codePoint).value_or('?');
}

bool IsAscii(QByteArrayView bytes)
{
    for (const char byte : bytes) {
        if (static_cast<unsigned char>(byte) >= 0x80)
            return false;
    }
    return true;
}

} // namespace

QByteArray ToAnsi(const QString &text)
{
    QByteArray bytes;
    bytes.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar ch = text.at(i);
        // A character outside the basic plane is one character written as two halves: one '?'.
        if (ch.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
        bytes.append(ByteOf(ch.unicode()));
    }
    return bytes;
}

QString FromAnsi(const QByteArray &bytes)
{
    QString text(bytes.size(), Qt::Uninitialized);
    QChar *out = text.data();
    for (qsizetype i = 0; i < bytes.size(); ++i)
        out[i] = QChar(CodePointOf(static_cast<unsigned char>(bytes.at(i))));
    return text;
}

qsizetype FirstOutsideCodePage(const QString &text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!ByteIfAny(text.at(i).unicode()))
            return i;
    }
    return -1;
}

QString FromServerText(QByteArrayView bytes)
{
    if (!IsAscii(bytes) && bytes.isValidUtf8())
        return QString::fromUtf8(bytes);
    return FromAnsi(bytes.toByteArray());
}

bool HoldsUtf8(QByteArrayView bytes)
{
    qsizetype start = 0;
    while (start < bytes.size() && start < 3 && (static_cast<unsigned char>(bytes[start]) & 0xC0) == 0x80)
        ++start;
    bytes = bytes.sliced(start);
    bytes.chop(CutCharacterLength(bytes));
    while (!bytes.isEmpty()) {
        const qsizetype end = bytes.indexOf('\n');
        const QByteArrayView line = end < 0 ? bytes : bytes.first(end);
        if (!IsAscii(line) && line.isValidUtf8())
            return true;
        bytes = end < 0 ? QByteArrayView() : bytes.sliced(end + 1);
    }
    return false;
}

QByteArray ToAnsiWithReferences(const QString &text)
{
    QByteArray bytes;
    bytes.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar ch = text.at(i);
        if (const auto byte = ByteIfAny(ch.unicode())) {
            bytes.append(*byte);
            continue;
        }
        char32_t codePoint = ch.unicode();
        if (ch.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            codePoint = QChar::surrogateToUcs4(ch, text.at(++i));
        else if (ch.isSurrogate())
            codePoint = 0xFFFD; // half a character stands for nothing a browser could show
        bytes += "&#" + QByteArray::number(static_cast<uint>(codePoint)) + ';';
    }
    return bytes;
}
