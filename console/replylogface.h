#pragma once

#include <QFont>
#include <QPointF>
#include <QRawFont>
#include <QStringView>

class QPainter;
class QTextLayout;

// How the reply log sets a line in its face: wrapped anywhere at the width, as a terminal wraps,
// one row apart, a tab stop every 80 pixels, as in a text document.
//
// Most replies are lines of printable ASCII. Those are measured, wrapped and drawn from the face's
// own widths and glyphs, without a layout, where the face has a glyph of its own for each of them
// and draws its glyphs as they stand (no lines through or under them, no change of case or
// spacing): a row takes characters while they fit the width, at least one. A layout of such a line
// (for a selection, or the place of a click) is broken at the same characters, so the rows counted,
// the rows drawn and the rows laid out are the same rows.
class ReplyLogFace
{
public:
    explicit ReplyLogFace(const QFont &font);

    const QFont &Font() const { return m_font; } // the widget's, as lines are laid out
    int RowHeight() const { return m_rowHeight; }

    qsizetype RowsOf(QStringView line, int width) const; // at least 1
    int LayOut(QTextLayout &layout, int width) const;    // gives the rows
    // False where the line must be laid out to be drawn.
    // Only the rows that reach into exposed (top and bottom, as the painter's y) are drawn.
    bool DrawPlainLine(QPainter &painter, QStringView line, QPointF topLeft, int width, qreal exposedTop,
                       qreal exposedBottom) const;

private:
    // Whether the line is one the face wraps and draws from its own widths and glyphs.
    bool IsPlain(QStringView line) const;
    // How many of the characters of a plain line, from its start, its next row takes at the width.
    qsizetype PlainRowLength(QStringView rest, int width) const;
    // Whether a layout of the sample breaks its rows where PlainRowLength does, at a few widths.
    bool BreaksAsLayout(const QString &sample) const;

    QFont m_font;
    int m_rowHeight = 1;
    bool m_plainFace = false;
    // Widths of the printable ASCII characters, to tell without a layout that a line fits one row.
    qreal m_asciiAdvance[128] = {};
    qreal m_asciiOverhang[128] = {}; // how far a glyph reaches past its advance, at a row's end
    qreal m_widestAdvance = 0;
    // The face's glyphs of the printable ASCII characters, to draw a line of them without a layout.
    QRawFont m_rawFont;
    quint32 m_asciiGlyph[128] = {};
    bool m_asciiGlyphsComplete = false;
    qreal m_ascent = 0; // from a row's top to its baseline
};
