// The reply log on its own: its lines and their rows without a widget, then the widget, how it
// wraps and counts rows, what it draws after scrolling rows up as pixels, selecting and copying,
// and its bound: the oldest lines dropped, the view and the selection kept where the user has them.
#include "appearance.h"
#include "replylog.h"
#include "replyloglines.h"

#include <QAccessible>
#include <QClipboard>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTextLayout>
#include <QtTest>

namespace {

// A row for every ten characters begun, and one for an empty line: rows that are easy to count.
qsizetype TenARow(QStringView line)
{
    return std::max<qsizetype>(1, (line.size() + 9) / 10);
}

QStringList LinesOf(const ReplyLogLines &lines)
{
    QStringList texts;
    for (qsizetype line = 0; line < lines.LineCount(); ++line)
        texts.append(lines.LineText(line).toString());
    return texts;
}

QList<qsizetype> FirstRowsOf(const ReplyLogLines &lines)
{
    QList<qsizetype> rows;
    for (qsizetype line = 0; line < lines.LineCount(); ++line)
        rows.append(lines.FirstRow(line));
    return rows;
}

// The rows Qt's own layout gives a line at the log's width: the widget must agree with it, or
// lines would overlap or leave gaps.
qsizetype LaidOutRows(const ReplyLog &log, const QString &text)
{
    QFont font = log.font();
    font.setStyleStrategy(QFont::PreferNoShaping);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAnywhere);
    qsizetype rows = 0;
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        QTextLayout layout(line, font);
        layout.setTextOption(option);
        layout.beginLayout();
        qsizetype lineRows = 0;
        for (QTextLine row = layout.createLine(); row.isValid(); row = layout.createLine(), ++lineRows)
            row.setLineWidth(log.viewport()->width() - 8);
        layout.endLayout();
        rows += std::max<qsizetype>(lineRows, 1);
    }
    return rows;
}

// A line of the widest printable character that just fits the width, or just does not.
QString LineOfWidth(const ReplyLog &log, int extraCharacters)
{
    QFont font = log.font();
    font.setStyleStrategy(QFont::PreferNoShaping);
    const QFontMetricsF metrics(font);
    const int fitting = int((log.viewport()->width() - 8) / metrics.horizontalAdvance(QLatin1Char('W')));
    return QString(fitting + extraCharacters, QLatin1Char('W'));
}

// What the window shows of a widget: the backing store, with every row scrolled up as pixels and
// every row painted since.
QImage OnScreen(const QWidget &widget)
{
    const QPoint at = widget.mapTo(widget.window(), QPoint(0, 0));
    return widget.screen()
        ->grabWindow(widget.window()->winId(), at.x(), at.y(), widget.width(), widget.height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

QImage PaintedAfresh(QWidget &widget)
{
    return widget.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// Numbered lines of ten characters with their line feeds: "line 0007\n".
QString NumberedLines(int first, int count)
{
    QString text;
    for (int number = first; number < first + count; ++number)
        text += QStringLiteral("line %1\n").arg(number, 4, 10, QLatin1Char('0'));
    return text;
}

// A log on screen as the console has it: its face, the scroll bar always there.
bool ShowLikeTheConsole(ReplyLog &log, QSize size)
{
    log.setFont(ControlFont());
    log.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    log.resize(size);
    log.show();
    return QTest::qWaitForWindowExposed(&log);
}

} // namespace

class TestReplyLogWidget : public QObject
{
    Q_OBJECT

private slots:
    // The lines alone: what each line holds and where its rows begin, the text appended in the
    // pieces given, and the same text appended at once.
    void keepsLinesAndTheirRows_data()
    {
        const qsizetype part = ReplyLogLines::LongestPart;
        const QString unbroken(part + 10, QLatin1Char('a'));
        QTest::addColumn<QStringList>("appends");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QList<qsizetype>>("firstRows");
        QTest::newRow("nothing") << QStringList() << QStringList{""} << QList<qsizetype>{0};
        QTest::newRow("a line without its end")
            << QStringList{"status"} << QStringList{"status"} << QList<qsizetype>{0};
        QTest::newRow("a line end opens an empty line")
            << QStringList{"hostname: Practice\nmap\n"} << QStringList{"hostname: Practice", "map", ""}
            << QList<qsizetype>{0, 2, 3};
        QTest::newRow("empty lines") << QStringList{"\n\n", "\n"} << QStringList{"", "", "", ""}
                                     << QList<qsizetype>{0, 1, 2, 3};
        QTest::newRow("a line continued across appends")
            << QStringList{"host", "name: Prac", "tice\nm", "ap"} << QStringList{"hostname: Practice", "map"}
            << QList<qsizetype>{0, 2};
        QTest::newRow("an append that begins with a line end")
            << QStringList{"players : 3", "\n# 1"} << QStringList{"players : 3", "# 1"} << QList<qsizetype>{0, 2};
        QTest::newRow("a line longer than a part, in parts")
            << QStringList{unbroken + "\nend"} << QStringList{unbroken.left(part), unbroken.mid(part), "end"}
            << QList<qsizetype>{0, part / 10 + 1, part / 10 + 2};
        QStringList thousands;
        for (qsizetype start = 0; start < unbroken.size(); start += 1000)
            thousands.append(unbroken.mid(start, 1000));
        QTest::newRow("a line longer than a part, a thousand at a time")
            << thousands << QStringList{unbroken.left(part), unbroken.mid(part)} << QList<qsizetype>{0, part / 10 + 1};
        // A character of two UTF-16 units across the end of a part goes whole into the next.
        const QString face = QString::fromUtf8("\xF0\x9F\x98\x80");
        const QString across = QString(part - 1, QLatin1Char('a')) + face + "b";
        QTest::newRow("a character across the end of a part")
            << QStringList{across} << QStringList{across.left(part - 1), face + "b"}
            << QList<qsizetype>{0, part / 10 + 1};
    }
    void keepsLinesAndTheirRows()
    {
        QFETCH(QStringList, appends);
        QFETCH(QStringList, lines);
        QFETCH(QList<qsizetype>, firstRows);
        ReplyLogLines pieces(TenARow);
        for (const QString &text : appends)
            pieces.Append(text);
        QCOMPARE(pieces.Text(), appends.join(QString()));
        QCOMPARE(LinesOf(pieces), lines);
        QCOMPARE(FirstRowsOf(pieces), firstRows);
        QCOMPARE(pieces.RowCount(), firstRows.last() + TenARow(lines.last()));
        for (qsizetype line = 0; line < pieces.LineCount(); ++line)
            QCOMPARE(pieces.Text().mid(pieces.LineStart(line), lines.at(line).size()), lines.at(line));

        ReplyLogLines atOnce(TenARow);
        atOnce.Append(appends.join(QString()));
        QCOMPARE(LinesOf(atOnce), lines);
        QCOMPARE(FirstRowsOf(atOnce), firstRows);
    }

    void findsTheLineOfARowAndOfAPosition_data()
    {
        // "0123456789abc" takes rows 0 and 1, "xy" row 2, the open line after it row 3.
        QTest::addColumn<bool>("byRow");
        QTest::addColumn<qsizetype>("at");
        QTest::addColumn<qsizetype>("line");
        QTest::newRow("row 0") << true << qsizetype(0) << qsizetype(0);
        QTest::newRow("a line's second row") << true << qsizetype(1) << qsizetype(0);
        QTest::newRow("row 2") << true << qsizetype(2) << qsizetype(1);
        QTest::newRow("the open line's row") << true << qsizetype(3) << qsizetype(2);
        QTest::newRow("the first character") << false << qsizetype(0) << qsizetype(0);
        QTest::newRow("a line's end") << false << qsizetype(13) << qsizetype(0);
        QTest::newRow("the first character after a line end") << false << qsizetype(14) << qsizetype(1);
        QTest::newRow("the end of the text") << false << qsizetype(17) << qsizetype(2);
    }
    void findsTheLineOfARowAndOfAPosition()
    {
        QFETCH(bool, byRow);
        QFETCH(qsizetype, at);
        QFETCH(qsizetype, line);
        ReplyLogLines lines(TenARow);
        lines.Append("0123456789abc\nxy\n");
        QCOMPARE(byRow ? lines.LineOfRow(at) : lines.LineOfPosition(at), line);
    }

    // An append counts again the open line it joins and the lines it adds, not the log before
    // them: a log of tens of megabytes takes each reply in the time of the reply.
    void countsTheRowsOfWhatChanged()
    {
        QStringList asked;
        ReplyLogLines lines([&](QStringView line) {
            asked.append(line.toString());
            return TenARow(line);
        });
        lines.Append(QString("players : 3 active\n").repeated(100) + "# 1");
        asked.clear();
        QCOMPARE(lines.Append(" \"Alpha\"\n# 2"), 100);
        QCOMPARE(asked, (QStringList{"# 1 \"Alpha\"", "# 2"}));
        QCOMPARE(lines.RowCount(), 100 * 2 + 2 + 1);
    }

    void countsRowsAgainAndEmptiesWhole()
    {
        int width = 10;
        ReplyLogLines lines(
            [&](QStringView line) { return std::max<qsizetype>(1, (line.size() + width - 1) / width); });
        lines.Append("0123456789abcdefghij\nxyz\n");
        QCOMPARE(FirstRowsOf(lines), (QList<qsizetype>{0, 2, 3}));
        width = 5;
        lines.CountRows();
        QCOMPARE(FirstRowsOf(lines), (QList<qsizetype>{0, 4, 5}));
        QCOMPARE(lines.RowCount(), 6);

        QCOMPARE(lines.Clear(), "0123456789abcdefghij\nxyz\n");
        QCOMPARE(lines.Text(), QString());
        QCOMPARE(LinesOf(lines), QStringList{""});
        QCOMPARE(lines.RowCount(), 1);
        lines.Append("after\n");
        QCOMPARE(LinesOf(lines), (QStringList{"after", ""}));
        QCOMPARE(FirstRowsOf(lines), (QList<qsizetype>{0, 1}));
    }

    // The bound: after each append the oldest lines go until the log holds at most its characters
    // and lines; what is kept is line for line and row for row what a log of the kept text alone
    // would hold, and goes on so as more text comes.
    void dropsItsOldestLines_data()
    {
        QTest::addColumn<qsizetype>("mostCharacters");
        QTest::addColumn<qsizetype>("mostLines");
        QTest::addColumn<QStringList>("appends");
        QTest::addColumn<QString>("kept");
        QTest::addColumn<qsizetype>("droppedRows");
        const qsizetype many = 1000;
        QTest::newRow("within the bound, nothing goes")
            << qsizetype(20) << many << QStringList{"line two\n", "line three\n"} << "line two\nline three\n"
            << qsizetype(0);
        QTest::newRow("the oldest whole lines go")
            << qsizetype(12) << many << QStringList{"line one\n", "line two\n", "line three\n"} << "line three\n"
            << qsizetype(2);
        QTest::newRow("a wrapped line takes its rows with it")
            << qsizetype(10) << many << QStringList{"0123456789012345678901234\n", "short\n"} << "short\n"
            << qsizetype(3);
        QTest::newRow("one append of many lines")
            << qsizetype(12) << many << QStringList{"a\nb\nc\nd\ne\nf\ng\nh\n"} << "c\nd\ne\nf\ng\nh\n"
            << qsizetype(2);
        QTest::newRow("the open line stays while the lines before it go")
            << qsizetype(13) << many << QStringList{"first\n", "an open li", "ne"} << "an open line" << qsizetype(1);
        // A server that never breaks its line: the line keeps its newest characters.
        QTest::newRow("a line longer than the bound keeps its end")
            << qsizetype(8) << many << QStringList{"ab\n", "0123456789", "abcdef"} << "89abcdef" << qsizetype(2);
        QTest::newRow("a character of two units never parts")
            << qsizetype(3) << many << QStringList{QString::fromUtf8("ab\xF0\x9F\x98\x80") + "cd"} << "cd"
            << qsizetype(0);
        QTest::newRow("the most lines, for lines of a character or two")
            << qsizetype(100) << qsizetype(3) << QStringList{"a\nb\n", "c\nd\n"} << "c\nd\n"
            << qsizetype(2);
    }
    void dropsItsOldestLines()
    {
        QFETCH(qsizetype, mostCharacters);
        QFETCH(qsizetype, mostLines);
        QFETCH(QStringList, appends);
        QFETCH(QString, kept);
        QFETCH(qsizetype, droppedRows);
        ReplyLogLines lines(TenARow, mostCharacters, mostLines);
        ReplyLogLines::Dropped dropped;
        for (const QString &text : appends) {
            lines.Append(text);
            const ReplyLogLines::Dropped now = lines.DropOldest();
            QVERIFY(lines.Text().size() <= mostCharacters && lines.LineCount() <= mostLines);
            dropped.Lines += now.Lines;
            dropped.Characters += now.Characters;
            dropped.Rows += now.Rows;
        }
        QCOMPARE(lines.Text(), kept);
        QCOMPARE(dropped.Characters, appends.join(QString()).size() - kept.size());
        QCOMPARE(dropped.Rows, droppedRows);

        for (const QString &more : {QString(), QStringLiteral("!\nmore\n")}) {
            if (!more.isEmpty()) {
                lines.Append(more);
                lines.DropOldest();
            }
            ReplyLogLines alone(TenARow);
            alone.Append(lines.Text());
            QCOMPARE(LinesOf(lines), LinesOf(alone));
            QCOMPARE(FirstRowsOf(lines), FirstRowsOf(alone));
            QCOMPARE(lines.RowCount(), alone.RowCount());
            for (qsizetype line = 0; line < lines.LineCount(); ++line) {
                QCOMPARE(lines.LineStart(line), alone.LineStart(line));
                QCOMPARE(lines.LineOfPosition(alone.LineStart(line)), line);
                QCOMPARE(lines.LineOfRow(alone.FirstRow(line)), line);
            }
        }
        // Emptied, the log counts from its new start.
        lines.Clear();
        lines.Append("x\ny");
        QCOMPARE(LinesOf(lines), (QStringList{"x", "y"}));
        QCOMPARE(lines.LineStart(1), 2);
        QCOMPARE(FirstRowsOf(lines), (QList<qsizetype>{0, 1}));
        QCOMPARE(lines.LineOfRow(1), 1);
    }

    void countsTheRowsQtsLayoutGives_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("empty") << "empty";
        QTest::newRow("short lines") << "short";
        QTest::newRow("widest characters, just fitting") << "fits";
        QTest::newRow("widest characters, one too many") << "over";
        QTest::newRow("twice the width") << "twice";
        QTest::newRow("tabs") << "tabs";
        QTest::newRow("player names outside ASCII") << "names";
        QTest::newRow("control characters") << "controls";
        QTest::newRow("64 KB without a break") << "unbroken";
    }
    void countsTheRowsQtsLayoutGives()
    {
        QFETCH(QString, kind);
        ReplyLog log;
        QVERIFY(ShowLikeTheConsole(log, QSize(400, 200)));
        const QHash<QString, QString> texts = {
            {"empty", ""},
            {"short", "hostname: Practice\nplayers : 3 active (16 max)\n\n# 1 \"Alpha\" 12 STEAM_0:1:1\n"},
            {"fits", LineOfWidth(log, 0) + "\n" + LineOfWidth(log, -1)},
            {"over", LineOfWidth(log, 1) + "\n" + LineOfWidth(log, 1) + "\n"},
            {"twice", LineOfWidth(log, 0).repeated(2) + "W\n" + QString(200, QLatin1Char('i'))},
            {"tabs", QString("\t\t\t\t\t\t\t\tend\n") + QString("a\t").repeated(40)},
            {"names", QString("# 2 \"Ŝpieler 名前 نام игрок\" 12 STEAM_0:0:2\n").repeated(3) +
                          QString::fromUtf8("é́ ").repeated(60)},
            {"controls", QString(QChar(0x01)).repeated(80) + "\n\x7f\x7f\r"},
            {"unbroken", QString(65000, QLatin1Char('a'))},
        };
        const QString text = texts.value(kind);
        log.AppendText(text);
        QCOMPARE(log.Text(), text);
        QCOMPARE(log.RowCount(), LaidOutRows(log, text));

        // The same text in pieces, lines broken between them, counts the same rows.
        ReplyLog pieces;
        QVERIFY(ShowLikeTheConsole(pieces, log.size()));
        const qsizetype piece = text.size() > 1000 ? 1000 : 7;
        for (qsizetype start = 0; start < text.size(); start += piece)
            pieces.AppendText(text.mid(start, piece));
        QCOMPARE(pieces.Text(), text);
        QCOMPARE(pieces.RowCount(), log.RowCount());

        // A new width lays every line out again.
        log.resize(250, 200);
        QCOMPARE(log.RowCount(), LaidOutRows(log, text));
    }

    void keepsALineOfMegabytesWhole()
    {
        // A server that never breaks its line: text added to it is laid out in parts, and a
        // character made of two UTF-16 units never parts between them.
        const QString line =
            QString(65535, QLatin1Char('a')) + QString::fromUtf8("😀") + QString(200000, QLatin1Char('b'));
        ReplyLog whole;
        ReplyLog pieces;
        for (ReplyLog *log : {&whole, &pieces})
            QVERIFY(ShowLikeTheConsole(*log, QSize(400, 200)));
        whole.AppendText(line + "\nend\n");
        for (qsizetype start = 0; start < line.size(); start += 1000)
            pieces.AppendText(line.mid(start, 1000));
        pieces.AppendText("\nend\n");
        QCOMPARE(pieces.Text(), whole.Text());
        QCOMPARE(pieces.RowCount(), whole.RowCount());
        QVERIFY(whole.RowCount() > 3 * 65536 / 80);
        pieces.SelectAll();
        QCOMPARE(pieces.SelectedText(), line + "\nend\n");
    }

    void showsWhatAFreshPaintShowsAfterEachAppend_data()
    {
        QTest::addColumn<QStringList>("appends");
        QTest::newRow("a line at a time") << QStringList(15, "status row\n");
        QStringList continued;
        for (int i = 0; i < 4; ++i)
            continued << "first part "
                      << "of a line, "
                      << "then its end\nnext "
                      << "line\n";
        QTest::newRow("lines continued across appends") << continued;
        QTest::newRow("wrapped lines") << QStringList(12, QString(90, QLatin1Char('x')) + "\n");
        QTest::newRow("more than a view at once") << QStringList{QString("many\n").repeated(40), "one more\n"};
        QTest::newRow("no line end at the end") << QStringList(20, "a part ");
    }
    void showsWhatAFreshPaintShowsAfterEachAppend()
    {
        QFETCH(QStringList, appends);
        QWidget window;
        auto *log = new ReplyLog(&window);
        log->setFont(ControlFont());
        log->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        log->setGeometry(0, 0, 300, 120);
        window.resize(300, 120);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        if (OnScreen(*log->viewport()).isNull())
            QSKIP("this platform cannot read back what a window shows");
        for (const QString &text : appends) {
            log->AppendText(text);
            // The next frame paints the new rows and scrolls the others up (at once after a
            // quiet spell, else up to a frame later).
            QTRY_VERIFY(log->AtEnd());
            QTRY_COMPARE(OnScreen(*log->viewport()), PaintedAfresh(*log->viewport()));
            // The scroll bar repaints only when its handle moves or changes its length.
            QCOMPARE(OnScreen(*log->verticalScrollBar()), PaintedAfresh(*log->verticalScrollBar()));
        }
        QVERIFY(log->RowCount() > 2);
    }

    // A lone reply after a quiet spell paints the log's new rows, nothing below the text, and
    // leaves the scroll bar alone where its handle stays: on a full log, whose oldest lines go
    // as new ones come, the bar is neither moved back and forth nor repainted.
    void paintsOnlyWhatALoneReplyChanged_data()
    {
        QTest::addColumn<int>("linesBefore");
        QTest::newRow("a log of three lines") << 3;
        QTest::newRow("a full log") << 200;
    }
    void paintsOnlyWhatALoneReplyChanged()
    {
        QFETCH(int, linesBefore);
        ReplyLog log(nullptr, 100 * 10); // a hundred numbered lines
        QVERIFY(ShowLikeTheConsole(log, QSize(300, 200)));
        log.AppendText(NumberedLines(0, linesBefore));
        QTRY_VERIFY(log.AtEnd());
        QTest::qWait(50); // a quiet spell: the next reply is shown at once

        struct Painted : QObject {
            QRegion viewport;
            int bar = 0;
            QObject *barObject = nullptr;
            bool eventFilter(QObject *watched, QEvent *event) override
            {
                if (event->type() == QEvent::Paint) {
                    if (watched == barObject)
                        ++bar;
                    else
                        viewport += static_cast<QPaintEvent *>(event)->region();
                }
                return false;
            }
        } painted;
        painted.barObject = log.verticalScrollBar();
        log.viewport()->installEventFilter(&painted);
        log.verticalScrollBar()->installEventFilter(&painted);
        const int handleBefore = log.verticalScrollBar()->value() - log.verticalScrollBar()->maximum();
        log.AppendText(NumberedLines(linesBefore, 1));
        QTRY_VERIFY(!painted.viewport.isEmpty());
        QTest::qWait(50);
        QCOMPARE(handleBefore, 0);
        QFont face = log.font();
        face.setStyleStrategy(QFont::PreferNoShaping);
        const int rowHeight = qCeil(QFontMetricsF(face).lineSpacing());
        const int textRows = int(std::min<qsizetype>(log.RowCount(), 1 + (log.viewport()->height() - 8) / rowHeight));
        QVERIFY(painted.viewport.boundingRect().bottom() < 4 + textRows * rowHeight);
        QVERIFY(painted.viewport.boundingRect().height() <= 3 * rowHeight);
        if (linesBefore > 100)
            QCOMPARE(painted.bar, 0);
    }

    // Plain ASCII lines are drawn as glyphs straight from the face, without a layout; what they
    // show must be what Qt's layout draws, or selecting (which measures with the layout) would
    // miss the characters on screen.
    void drawsLinesAsQtsLayoutDraws_data()
    {
        QTest::addColumn<QFont>("face");
        QTest::newRow("the console's") << ControlFont();
        QTest::newRow("DejaVu Sans") << QFont("DejaVu Sans", 9);
        QTest::newRow("DejaVu Sans Mono, large") << QFont("DejaVu Sans Mono", 14);
        QTest::newRow("bold italic") << QFont("DejaVu Serif", 10, QFont::Bold, true);
        QFont narrowed("DejaVu Sans", 9); // as a stand-in for a missing design face is
        narrowed.setStretch(85);
        QTest::newRow("narrowed") << narrowed;
        // What a face is set to draw beyond its glyphs, a plain line must draw too.
        QFont underlined("DejaVu Sans", 9);
        underlined.setUnderline(true);
        QTest::newRow("underlined") << underlined;
        QFont struckOut("DejaVu Sans", 9);
        struckOut.setStrikeOut(true);
        QTest::newRow("struck out") << struckOut;
        QFont capitals("DejaVu Sans", 9);
        capitals.setCapitalization(QFont::AllUppercase);
        QTest::newRow("all capitals") << capitals;
        QFont smallCaps("DejaVu Sans", 9);
        smallCaps.setCapitalization(QFont::SmallCaps);
        QTest::newRow("small capitals") << smallCaps;
        QFont spaced("DejaVu Sans", 9);
        spaced.setLetterSpacing(QFont::AbsoluteSpacing, 2);
        QTest::newRow("letters spaced") << spaced;
        QFont wordSpaced("DejaVu Sans", 9);
        wordSpaced.setWordSpacing(6);
        QTest::newRow("words spaced") << wordSpaced;
    }
    void drawsLinesAsQtsLayoutDraws()
    {
        QFETCH(QFont, face);
        ReplyLog log;
        log.setFont(face);
        log.resize(400, 560); // every row on view
        log.show();
        QVERIFY(QTest::qWaitForWindowExposed(&log));
        const QStringList lines = {
            "hostname:  Practice Server",
            "# 1 \"Alpha\" 12 STEAM_0:1:1 00:14 34 0 192.0.2.7:27005",
            " !\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`{|}~",
            "AVAVAV To Ty Wa fi fl ffi ...",
            "tab\tand\ttabs",
            QString::fromUtf8("Ŝpieler 名前 straße"),
            QString(70, QLatin1Char('w')),
            // Wrapped over rows of characters of every width, kerning pairs among them.
            QString("AVAVAV To Ty Wa fi ffi iiii mmmm 0123456789 !\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~").repeated(3),
            "",
            "last",
        };
        log.AppendText(lines.join(QLatin1Char('\n')));
        QTRY_VERIFY(log.AtEnd());

        QFont laidOutFace = face;
        laidOutFace.setStyleStrategy(QFont::PreferNoShaping);
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAnywhere);
        option.setTabStopDistance(80);
        QImage expected(log.viewport()->size(), QImage::Format_RGB32);
        expected.fill(log.palette().color(QPalette::Active, QPalette::Base));
        QPainter painter(&expected);
        painter.setPen(log.palette().color(QPalette::Active, QPalette::Text));
        const QFontMetricsF metrics(laidOutFace);
        const int rowHeight = qCeil(metrics.lineSpacing());
        const int width = log.viewport()->width() - 8;
        int row = 0;
        for (const QString &line : lines) {
            QTextLayout layout(line, laidOutFace);
            layout.setTextOption(option);
            layout.beginLayout();
            int rows = 0;
            for (QTextLine textLine = layout.createLine(); textLine.isValid(); textLine = layout.createLine(), ++rows) {
                textLine.setLineWidth(width);
                textLine.setPosition(QPointF(0, rows * rowHeight));
            }
            layout.endLayout();
            layout.draw(&painter, QPointF(4, 4 + row * rowHeight));
            row += std::max(rows, 1);
        }
        painter.end();
        QCOMPARE(log.RowCount(), row);
        QCOMPARE(PaintedAfresh(*log.viewport()), expected);
    }

    void selectsAndCopies()
    {
        ReplyLog log;
        QVERIFY(ShowLikeTheConsole(log, QSize(400, 200)));
        log.AppendText("hostname: Practice\nmap     : de_dust2 at: 0 x, 0 y, 0 z\n");
        log.setFocus();

        // A drag from the start of the first row to the start of the second selects the first line.
        const int rowHeight = qCeil(QFontMetricsF(log.font()).lineSpacing());
        QWidget *viewport = log.viewport();
        QTest::mousePress(viewport, Qt::LeftButton, {}, QPoint(2, 4 + rowHeight / 2));
        QTest::mouseMove(viewport, QPoint(2, 4 + rowHeight * 3 / 2));
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, QPoint(2, 4 + rowHeight * 3 / 2));
        QCOMPARE(log.SelectedText(), "hostname: Practice\n");

        // New replies keep the selection, and Copy puts it on the clipboard.
        log.AppendText("more\n");
        QCOMPARE(log.SelectedText(), "hostname: Practice\n");
        QTest::keySequence(&log, QKeySequence::Copy);
        QCOMPARE(QGuiApplication::clipboard()->text(), "hostname: Practice\n");

        // A double click takes the word under the pointer.
        const QPoint onDust =
            QPoint(4 + QFontMetrics(log.font()).horizontalAdvance("map     : de_"), 4 + rowHeight * 3 / 2);
        QTest::mouseDClick(viewport, Qt::LeftButton, {}, onDust);
        QCOMPARE(log.SelectedText(), "de_dust2");
        QTest::mouseClick(viewport, Qt::LeftButton, {}, onDust); // a third click: the line
        QCOMPARE(log.SelectedText(), "map     : de_dust2 at: 0 x, 0 y, 0 z\n");

        QTest::keySequence(&log, QKeySequence::SelectAll);
        QTest::keySequence(&log, QKeySequence::Copy);
        QCOMPARE(QGuiApplication::clipboard()->text(), log.Text());

        // Typing changes nothing: the log is the server's words only.
        QTest::keyClicks(&log, "typed");
        QCOMPARE(log.Text(), "hostname: Practice\nmap     : de_dust2 at: 0 x, 0 y, 0 z\nmore\n");
    }

    // A wrapped line is selected in the rows it is drawn in: drags from the start of each row to
    // the start of the next take the whole line, and spaces past a full row hang at its end, as
    // Qt's layout leaves them.
    void selectsAWrappedLineInItsRows()
    {
        ReplyLog log;
        QVERIFY(ShowLikeTheConsole(log, QSize(400, 200)));
        const QString line = QString("AVAVATyWafiffiiiiimmmm0123456789[]{}").repeated(6);
        log.AppendText(line + "\n" + "x" + QString(400, QLatin1Char(' ')) + "end\n");
        const int rowHeight = qCeil(QFontMetricsF(log.font()).lineSpacing());
        QWidget *viewport = log.viewport();
        const auto dragOverRow = [&](int row) {
            const auto startOf = [&](int r) { return QPoint(2, 4 + rowHeight * r + rowHeight / 2); };
            QTest::mousePress(viewport, Qt::LeftButton, {}, startOf(row));
            QTest::mouseMove(viewport, startOf(row + 1));
            QTest::mouseRelease(viewport, Qt::LeftButton, {}, startOf(row + 1));
            return log.SelectedText();
        };
        // The spaced line takes two rows, "x" and its spaces, then "end"; the open line one.
        const int rows = int(log.RowCount()) - 3;
        QVERIFY(rows >= 3);
        QString rowsSelected;
        for (int row = 0; row < rows; ++row) {
            const QString selected = dragOverRow(row);
            QVERIFY2(!selected.isEmpty(), qPrintable(QString::number(row)));
            rowsSelected += selected;
        }
        QCOMPARE(rowsSelected, line + "\n");
    }

    // A double click takes the word whose character is under the pointer, wherever on that
    // character it lands: the pointer on the right half of a word's last character is still on it.
    void doubleClickTakesTheWordUnderThePointer_data()
    {
        QTest::addColumn<QString>("before"); // the text left of the character under the pointer
        QTest::addColumn<qreal>("across");   // how far across that character the pointer is
        QTest::addColumn<QString>("word");
        QTest::newRow("first character, left half") << "map     : " << 0.25 << "de_dust2";
        QTest::newRow("middle character, right half") << "map     : de_d" << 0.75 << "de_dust2";
        QTest::newRow("last character, right half") << "map     : de_dust" << 0.75 << "de_dust2";
        QTest::newRow("a word of one character, right half") << "map     : de_dust2 at: 0 " << 0.75 << "x";
        QTest::newRow("last character of the line, right half") << "map     : de_dust2 at: 0 x, 0 y, 0 " << 0.75 << "z";
    }
    void doubleClickTakesTheWordUnderThePointer()
    {
        QFETCH(QString, before);
        QFETCH(qreal, across);
        QFETCH(QString, word);
        ReplyLog log;
        QVERIFY(ShowLikeTheConsole(log, QSize(400, 200)));
        const QString line = "map     : de_dust2 at: 0 x, 0 y, 0 z";
        log.AppendText(line + "\n");
        QFont face = log.font();
        face.setStyleStrategy(QFont::PreferNoShaping);
        const QFontMetricsF metrics(face);
        const qreal x =
            4 + metrics.horizontalAdvance(before) + across * metrics.horizontalAdvance(line.at(before.size()));
        const int rowHeight = qCeil(metrics.lineSpacing());
        QTest::mouseDClick(log.viewport(), Qt::LeftButton, {}, QPoint(qRound(x), 4 + rowHeight / 2));
        QCOMPARE(log.SelectedText(), word);
    }

    void tellsAScreenReaderItsText()
    {
        ReplyLog log;
        QVERIFY(ShowLikeTheConsole(log, QSize(300, 100)));
        const QString text = QString("row\n").repeated(30) + "players : 3 active (16 max)\n";
        log.AppendText(text);
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(&log);
        QVERIFY(accessible);
        QCOMPARE(accessible->role(), QAccessible::EditableText);
        QVERIFY(accessible->state().readOnly);
        QAccessibleTextInterface *reading = accessible->textInterface();
        QVERIFY(reading);
        QCOMPARE(reading->characterCount(), text.size());
        QCOMPARE(reading->text(0, reading->characterCount()), text);

        // The last line is on view: each of its characters is where the reader says it is.
        const int active = int(text.indexOf("active"));
        const QRect rect = reading->characterRect(active);
        QVERIFY(log.viewport()->rect().contains(log.viewport()->mapFromGlobal(rect.center())));
        QCOMPARE(reading->offsetAtPoint(rect.center()), active);

        reading->setSelection(0, active, active + 6);
        QCOMPARE(log.SelectedText(), "active");
        reading->scrollToSubstring(0, 3);
        QCOMPARE(log.verticalScrollBar()->value(), 0);
    }

    void showsTheNewestLineAndEmptiesWhole()
    {
        ReplyLog log;
        QVERIFY(ShowLikeTheConsole(log, QSize(300, 100)));
        log.AppendText(QString("row\n").repeated(50));
        QVERIFY(log.AtEnd());
        QVERIFY(log.verticalScrollBar()->maximum() > 0);
        log.AppendText("newest\n");
        QTRY_VERIFY(log.AtEnd()); // with the next frame

        log.SelectAll();
        log.Clear();
        QCOMPARE(log.Text(), QString());
        QCOMPARE(log.RowCount(), 1);
        QCOMPARE(log.SelectedText(), QString());
        QCOMPARE(log.verticalScrollBar()->maximum(), 0);
    }

    // At the end, the view follows what comes; scrolled up, the text on view stays where it is on
    // screen, as later lines come and as the oldest lines go; at the top, the view shows the
    // oldest lines kept. Back at the end, it follows again.
    void keepsTheViewWhereTheUserReads_data()
    {
        QTest::addColumn<qsizetype>("mostCharacters");
        QTest::addColumn<int>("rowsUp"); // from the end; -1 for the top
        const qsizetype unbounded = ReplyLogLines::MostCharacters;
        QTest::newRow("at the end") << unbounded << 0;
        QTest::newRow("at the end, the oldest lines dropped") << qsizetype(3000) << 0;
        QTest::newRow("scrolled up") << unbounded << 10;
        QTest::newRow("scrolled up, the oldest lines dropped") << qsizetype(3000) << 10;
        QTest::newRow("at the top, the oldest lines dropped") << qsizetype(3000) << -1;
    }
    void keepsTheViewWhereTheUserReads()
    {
        QFETCH(qsizetype, mostCharacters);
        QFETCH(int, rowsUp);
        QWidget window;
        auto *log = new ReplyLog(&window, mostCharacters);
        log->setFont(ControlFont());
        log->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        log->setGeometry(0, 0, 300, 120);
        window.resize(300, 120);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        if (OnScreen(*log->viewport()).isNull())
            QSKIP("this platform cannot read back what a window shows");
        QScrollBar *bar = log->verticalScrollBar();
        const auto shownRight = [&] {
            return OnScreen(*log->viewport()) == PaintedAfresh(*log->viewport()) &&
                   OnScreen(*bar) == PaintedAfresh(*bar);
        };
        log->AppendText(NumberedLines(0, 300)); // 3000 characters: the whole log, where it is bounded
        QTRY_VERIFY(log->AtEnd());
        if (rowsUp != 0)
            bar->setValue(rowsUp > 0 ? bar->value() - rowsUp : 0); // as a drag of the handle would
        QTRY_VERIFY(shownRight());
        const QImage before = PaintedAfresh(*log->viewport());
        const int valueBefore = bar->value();
        const bool bounded = mostCharacters < ReplyLogLines::MostCharacters;

        for (int line = 1; line <= 20; ++line) {
            QTest::qWait(20); // a frame after the last: the log shows the line at once
            log->AppendText(NumberedLines(300 + line, 1));
            QCOMPARE(log->CharacterCount(), bounded ? 3000 : 3000 + 10 * line);
            if (rowsUp == 0)
                QVERIFY(log->AtEnd());
            else
                QCOMPARE(bar->value(), rowsUp < 0 ? 0 : valueBefore - (bounded ? line : 0));
            if (rowsUp > 0)
                QCOMPARE(PaintedAfresh(*log->viewport()), before);
            QTRY_VERIFY(shownRight());
        }
        if (rowsUp < 0) {
            QVERIFY(log->Text().startsWith(NumberedLines(20, 1)));
            QVERIFY(PaintedAfresh(*log->viewport()) != before);
        }

        log->setFocus();
        QTest::keySequence(log, QKeySequence::MoveToEndOfDocument);
        QVERIFY(log->AtEnd());
        QTest::qWait(20);
        log->AppendText(NumberedLines(400, 3));
        QVERIFY(log->AtEnd());
        QVERIFY(log->Text().endsWith(NumberedLines(400, 3)));
        QTRY_VERIFY(shownRight());
    }

    // Laid out afresh at another width or in another face, a view scrolled up keeps the line at its
    // top there; a view at the end stays at the end. End takes the view back to the end, to
    // follow the replies again.
    void keepsItsTopLineWhenLaidOutAgain_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("fixedWidthFace");
        QTest::newRow("narrower") << QSize(150, 120) << false;
        QTest::newRow("wider") << QSize(600, 120) << false;
        QTest::newRow("in a fixed-width face") << QSize(300, 120) << true;
    }
    void keepsItsTopLineWhenLaidOutAgain()
    {
        QFETCH(QSize, size);
        QFETCH(bool, fixedWidthFace);
        ReplyLog log;
        QVERIFY(ShowLikeTheConsole(log, QSize(300, 120)));
        // Lines of several widths, so that rows and lines part ways when the width changes.
        QString text;
        for (int number = 0; number < 200; ++number)
            text +=
                QStringLiteral("line %1 ").arg(number, 4, 10, QLatin1Char('0')) + QString(number % 7 * 9, 'x') + '\n';
        log.AppendText(text);
        QTRY_VERIFY(log.AtEnd());
        QScrollBar *bar = log.verticalScrollBar();
        const auto topLine = [&] {
            QAccessibleTextInterface *reading = QAccessible::queryAccessibleInterface(&log)->textInterface();
            const int offset = reading->offsetAtPoint(log.viewport()->mapToGlobal(QPoint(6, 6)));
            return log.Text().mid(log.Text().lastIndexOf('\n', offset - 1) + 1, 9);
        };
        bar->setValue(bar->maximum() / 2);
        const QString before = topLine();
        QVERIFY(before.startsWith("line "));

        if (fixedWidthFace)
            log.setFont(FixedWidthLogFont());
        else
            log.resize(size);
        QCOMPARE(topLine(), before);
        QVERIFY(!log.AtEnd());
        log.AppendText("one more\n");
        QTest::qWait(20);
        QCOMPARE(topLine(), before);

        log.setFocus();
        QTest::keyClick(&log, Qt::Key_End);
        QVERIFY(log.AtEnd());
        log.resize(QSize(220, 140));
        QVERIFY(log.AtEnd());
        QTest::keyClick(&log, Qt::Key_Home);
        QCOMPARE(bar->value(), 0);
    }

    // Find: letter case aside, on from the selection or back from it, going round at either end,
    // the place found selected and brought on view; the text typed so far found from where the
    // selection begins; nothing selected anew when the text is nowhere.
    void findsTextInTheLog_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("directions"); // f forward, b backward, s from the selection
        QTest::addColumn<QList<int>>("found");   // where each search selects; -1: not found
        // "line 0000\n" ... "line 0099\n": "line 0042" at 420, "0042" at 425.
        QTest::newRow("on and round") << "line 009"
                                      << "fffffffffff"
                                      << QList<int>{900, 910, 920, 930, 940, 950, 960, 970, 980, 990, 900};
        QTest::newRow("back and round") << "LINE 0000"
                                        << "bb" << QList<int>{0, 0};
        QTest::newRow("back from a place found") << "line 004"
                                                 << "ffb" << QList<int>{400, 410, 400};
        QTest::newRow("back from the start goes to the end") << "line"
                                                             << "fb" << QList<int>{0, 990};
        QTest::newRow("as typed, the same place again") << "0042"
                                                        << "ss" << QList<int>{425, 425};
        QTest::newRow("nowhere") << "line 0100"
                                 << "fbs" << QList<int>{-1, -1, -1};
        QTest::newRow("nothing to find") << ""
                                         << "f" << QList<int>{-1};
    }
    void findsTextInTheLog()
    {
        QFETCH(QString, text);
        QFETCH(QString, directions);
        QFETCH(QList<int>, found);
        ReplyLog log;
        QVERIFY(ShowLikeTheConsole(log, QSize(300, 100)));
        log.AppendText(NumberedLines(0, 100));
        QTRY_VERIFY(log.AtEnd());
        QAccessibleTextInterface *reading = QAccessible::queryAccessibleInterface(&log)->textInterface();
        for (qsizetype i = 0; i < directions.size(); ++i) {
            const QChar way = directions.at(i);
            const ReplyLog::Direction direction = way == 'f'   ? ReplyLog::Direction::Forward
                                                  : way == 'b' ? ReplyLog::Direction::Backward
                                                               : ReplyLog::Direction::FromSelection;
            const QString selectedBefore = log.SelectedText();
            QCOMPARE(log.Find(text, direction), found.at(i) >= 0);
            if (found.at(i) < 0) {
                QCOMPARE(log.SelectedText(), selectedBefore);
                continue;
            }
            int start = 0;
            int end = 0;
            reading->selection(0, &start, &end);
            QCOMPARE(start, found.at(i));
            QCOMPARE(end - start, int(text.size()));
            const QRect shown = reading->characterRect(start);
            QVERIFY(log.viewport()->rect().contains(log.viewport()->mapFromGlobal(shown.center())));
        }
    }

    // The selection keeps its text as the oldest lines go, what is left of it.
    void keepsTheSelectionAsTheOldestLinesGo_data()
    {
        QTest::addColumn<int>("firstLine"); // selected, of lines 0 to 9; lines 0 to 2 go
        QTest::addColumn<int>("lines");
        QTest::addColumn<QString>("left");
        QTest::newRow("after the lines that go") << 5 << 2 << NumberedLines(5, 2);
        QTest::newRow("across the lines that go") << 1 << 4 << NumberedLines(3, 2);
        QTest::newRow("within the lines that go") << 1 << 1 << QString();
    }
    void keepsTheSelectionAsTheOldestLinesGo()
    {
        QFETCH(int, firstLine);
        QFETCH(int, lines);
        QFETCH(QString, left);
        ReplyLog log(nullptr, 100);
        QVERIFY(ShowLikeTheConsole(log, QSize(300, 100)));
        log.AppendText(NumberedLines(0, 10));
        QAccessibleTextInterface *reading = QAccessible::queryAccessibleInterface(&log)->textInterface();
        reading->setSelection(0, firstLine * 10, (firstLine + lines) * 10);
        QCOMPARE(log.SelectedText(), NumberedLines(firstLine, lines));
        log.AppendText(NumberedLines(10, 3));
        QCOMPARE(log.Text(), NumberedLines(3, 10));
        QCOMPARE(log.SelectedText(), left);
    }

    // What a screen reader reads after the oldest lines went, a line longer than the whole log
    // among them: the text kept, and each character where the reader says it is.
    void tellsAScreenReaderWhatIsKept()
    {
        ReplyLog log(nullptr, 100);
        QVERIFY(ShowLikeTheConsole(log, QSize(300, 100)));
        QAccessibleTextInterface *reading = QAccessible::queryAccessibleInterface(&log)->textInterface();
        const QList<std::pair<QString, QString>> appendsAndKept = {
            {NumberedLines(0, 8), NumberedLines(0, 8)},
            {NumberedLines(8, 3), NumberedLines(1, 10)},
            {"no line end ", NumberedLines(3, 8) + "no line end "},
            {QString(150, 'x'), QString(100, 'x')},
            {"\nafter\n", "after\n"},
        };
        for (const auto &[text, kept] : appendsAndKept) {
            log.AppendText(text);
            QCOMPARE(log.Text(), kept);
            QCOMPARE(reading->text(0, reading->characterCount()), kept);
        }
        QTRY_VERIFY(log.AtEnd());
        const int after = int(log.Text().indexOf("after"));
        const QRect rect = reading->characterRect(after);
        QVERIFY(log.viewport()->rect().contains(log.viewport()->mapFromGlobal(rect.center())));
        QCOMPARE(reading->offsetAtPoint(rect.center()), after);
    }

    // Said once, the first time the log drops lines after it was last emptied.
    void saysOnceThatItDropsItsOldestLines()
    {
        ReplyLog log(nullptr, 100);
        QSignalSpy said(&log, &ReplyLog::OldestDropped);
        log.AppendText(NumberedLines(0, 10));
        QCOMPARE(said.count(), 0);
        log.AppendText(NumberedLines(10, 1));
        QCOMPARE(said.count(), 1);
        for (int line = 11; line < 40; ++line)
            log.AppendText(NumberedLines(line, 1));
        QCOMPARE(said.count(), 1);
        log.Clear();
        log.AppendText(NumberedLines(0, 10));
        QCOMPARE(said.count(), 1);
        log.AppendText(QString(300, 'y'));
        QCOMPARE(said.count(), 2);
        QCOMPARE(log.Text(), QString(100, 'y'));
    }
};

QTEST_MAIN(TestReplyLogWidget)
#include "test_replylogwidget.moc"
