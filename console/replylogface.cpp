#include "replylogface.h"

#include <QFontMetricsF>
#include <QGlyphRun>
#include <QList>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>

namespace {

constexpr qreal TabStop = 80; // pixels, as in a text document

QTextOption WrapAnywhere()
{
    // Wrapping at words with a fallback costs time that grows with the square of an unbroken
    // line: a few 64 KB replies without a break would freeze the window for a minute.
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAnywhere);
    option.setTabStopDistance(TabStop);
    return option;
}

} // namespace

ReplyLogFace::ReplyLogFace(const QFont &font) : m_font(font)
{
    // Latin text needs no shaping; left out, a line lays out and draws in half the time. Scripts
    // that need it are still shaped.
    m_font.setStyleStrategy(QFont::PreferNoShaping);
    const bool spacedLetters = m_font.letterSpacingType() == QFont::AbsoluteSpacing
                                   ? m_font.letterSpacing() != 0
                                   : m_font.letterSpacing() != 0 && m_font.letterSpacing() != 100;
    m_plainFace = !m_font.underline() && !m_font.overline() && !m_font.strikeOut() &&
                  m_font.capitalization() == QFont::MixedCase && !spacedLetters && m_font.wordSpacing() == 0;
    const QFontMetricsF metrics(m_font);
    QString ascii;
    for (char16_t c = 0x20; c < 0x7F; ++c) {
        ascii.append(QChar(c));
        m_asciiAdvance[c] = metrics.horizontalAdvance(QChar(c));
        m_asciiOverhang[c] = std::max<qreal>(0, -metrics.rightBearing(QChar(c)));
    }
    m_widestAdvance = *std::max_element(std::begin(m_asciiAdvance), std::end(m_asciiAdvance));
    // A face without a glyph of its own for a character would have it drawn from another face,
    // which only a layout does.
    m_rawFont = QRawFont::fromFont(m_font);
    const QList<quint32> glyphs = m_rawFont.glyphIndexesForString(ascii);
    m_asciiGlyphsComplete = m_plainFace && glyphs.size() == ascii.size() && !glyphs.contains(0);
    if (m_asciiGlyphsComplete)
        std::copy(glyphs.cbegin(), glyphs.cend(), m_asciiGlyph + 0x20);
    m_rowHeight = std::max(1, qCeil(metrics.lineSpacing()));
    QTextLayout sample(QStringLiteral("x"), m_font);
    LayOut(sample, 1000);
    m_ascent = sample.lineAt(0).ascent();
    // Where a layout breaks the rows elsewhere than the widths say (a font engine that places the
    // glyphs by other widths, as on Windows), every line is laid out.
    if (m_asciiGlyphsComplete && !BreaksAsLayout(ascii.repeated(3)))
        m_asciiGlyphsComplete = false;
}

bool ReplyLogFace::BreaksAsLayout(const QString &sample) const
{
    for (const int width : {37, 101, 254, 641}) {
        QTextLayout layout(sample, m_font);
        const int rows = LayOut(layout, width);
        qsizetype at = 0;
        for (int row = 0; row < rows; ++row) {
            if (layout.lineAt(row).textStart() != at)
                return false;
            at += PlainRowLength(QStringView(sample).sliced(at), width);
        }
        if (at != sample.size())
            return false;
    }
    return true;
}

bool ReplyLogFace::IsPlain(QStringView line) const
{
    return m_asciiGlyphsComplete && !line.isEmpty() &&
           std::all_of(line.begin(), line.end(), [](QChar c) { return c.unicode() >= 0x20 && c.unicode() < 0x7F; });
}

qsizetype ReplyLogFace::PlainRowLength(QStringView rest, int width) const
{
    qsizetype length = 0;
    qreal x = 0;
    for (; length < rest.size(); ++length) {
        // A layout counts what the row's last glyph reaches past its advance, as it does.
        const char16_t u = rest[length].unicode();
        const qreal advance = m_asciiAdvance[u];
        if (length > 0 && x + advance + m_asciiOverhang[u] > width)
            break;
        x += advance;
    }
    // Spaces past the width hang at the row's end, as Qt's layout leaves them: the next row
    // starts with what follows them.
    while (length < rest.size() && rest[length] == QLatin1Char(' '))
        ++length;
    return length;
}

qsizetype ReplyLogFace::RowsOf(QStringView line, int width) const
{
    if (IsPlain(line)) {
        qsizetype rows = 0;
        for (qsizetype at = 0; at < line.size(); at += PlainRowLength(line.sliced(at), width))
            ++rows;
        return rows;
    }
    // A line with tabs well short of the width: its widths add up without a layout (a tab counts
    // as a whole tab stop), and a margin of two of the widest characters covers what the font's
    // kerning could add.
    qreal lineWidth = 0;
    bool plain = m_plainFace;
    for (qsizetype i = 0; plain && i < line.size(); ++i) {
        const char16_t u = line[i].unicode();
        if (u >= 0x20 && u < 0x7F)
            lineWidth += m_asciiAdvance[u];
        else if (u == u'\t')
            lineWidth += TabStop;
        else
            plain = false;
    }
    if (plain && lineWidth + 2 * m_widestAdvance <= width)
        return 1;

    QTextLayout layout(line.toString(), m_font);
    return std::max<qsizetype>(LayOut(layout, width), 1);
}

int ReplyLogFace::LayOut(QTextLayout &layout, int width) const
{
    layout.setTextOption(WrapAnywhere());
    layout.beginLayout();
    int rows = 0;
    for (QTextLine row = layout.createLine(); row.isValid(); row = layout.createLine(), ++rows) {
        row.setLineWidth(width);
        row.setPosition(QPointF(0, rows * m_rowHeight));
    }
    layout.endLayout();
    return rows;
}

bool ReplyLogFace::DrawPlainLine(QPainter &painter, QStringView line, QPointF topLeft, int width, qreal exposedTop,
                                 qreal exposedBottom) const
{
    // A line of printable ASCII is drawn from the face's glyphs, placed by the widths a layout
    // gives them, in the rows RowsOf counts: a layout would cost as much again as the drawing, and
    // a reply after a quiet spell pays both with cold caches. Any other line is laid out.
    if (!IsPlain(line))
        return false;
    QList<quint32> glyphs;
    QList<QPointF> positions;
    qsizetype at = 0;
    for (int row = 0; at < line.size(); ++row) {
        const qsizetype length = PlainRowLength(line.sliced(at), width);
        const qreal y = row * m_rowHeight;
        if (topLeft.y() + y > exposedBottom)
            break;
        if (topLeft.y() + y + m_rowHeight > exposedTop) {
            qreal x = 0;
            for (const QChar c : line.sliced(at, length)) {
                glyphs.append(m_asciiGlyph[c.unicode()]);
                positions.append(QPointF(x, y));
                x += m_asciiAdvance[c.unicode()];
            }
        }
        at += length;
    }
    if (glyphs.isEmpty())
        return true;
    QGlyphRun run;
    run.setRawFont(m_rawFont);
    run.setGlyphIndexes(glyphs);
    run.setPositions(positions);
    painter.drawGlyphRun(topLeft + QPointF(0, m_ascent), run);
    return true;
}
