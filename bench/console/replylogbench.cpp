#include "replylogbench.h"

#include "consoletext.h"
#include "replylog.h"
#include "resident.h"
#include "serverreply.h"
#include "shownconsole.h"
#include "unattended.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QMap>
#include <QPaintEvent>
#include <QTest>
#include <QTextStream>
#include <QThread>
#include <QTimer>

#include <malloc.h>
#include <time.h>

#include <algorithm>

namespace {

// A full log, in the full run.
qint64 LogCharacters()
{
    return Sized<qint64>(ReplyLogLines::MostCharacters, 1024 * 1024);
}

// Whether the next append still fits: the log is filled to just short of its bound, so that no
// figure of a growing log counts its oldest lines being dropped.
bool Fits(const ReplyLog &log, const QString &next)
{
    return log.CharacterCount() + next.size() <= LogCharacters();
}
constexpr int RepliesAPass = 128; // as the window joins the replies of a pass of datagrams
int TimedReplies()
{
    return Sized(10000, 100);
}
int IdleReplies()
{
    return Sized(1000, 10);
}
constexpr int IdleMs = 20;
// Replies made before the clock runs and taken in turn, so the figures are the log's alone.
constexpr int MadeReplies = 1024;

QString Fixed(double value, int decimals = 1)
{
    return QString::number(value, 'f', decimals);
}

QString Millions(qint64 characters)
{
    return Fixed(characters / (1024.0 * 1024.0), 2);
}

double Median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values.at(values.size() / 2);
}

double Mean(const QList<double> &values)
{
    double sum = 0;
    for (const double value : values)
        sum += value;
    return values.isEmpty() ? 0 : sum / values.size();
}

// One status row of 100 bytes with its framing: the reply size the log's goal is stated for.
QByteArray HundredByteReply(int number)
{
    constexpr qsizetype RowLength = 100 - 5 - 3; // FF FF FF FF 'l' before, LF NUL NUL after
    const QByteArray rest = " 12 STEAM_0:1:1077   3 11:11   21    0 127.0.0.1:27005";
    const QByteArray name = "# " + QByteArray::number(number) + " \"Player " + QByteArray::number(number) + "\"";
    return QByteArray(4, '\xFF') + 'l' + name.leftJustified(RowLength - rest.size(), ' ', true) + rest + '\n' + '\0' +
           '\0';
}

// A print reply of about 1 KB, in the layout of a server's status output.
QByteArray KilobyteReply(int number)
{
    QByteArray reply = QByteArray(4, '\xFF') + 'l';
    for (int line = 0; reply.size() < 1000; ++line)
        reply += "# " + QByteArray::number(line) + " \"Player " + QByteArray::number(number) +
                 "\" 12 STEAM_0:1:1077   3 11:11   21    0 127.0.0.1:27005\n";
    return reply + '\0' + '\0';
}

// A print reply of about 1 KB that is one line of 1017 characters, as a server's long cvar or
// map list comes when it does not break it: wrapped over many rows in the log.
QByteArray OneLineReply(int number)
{
    QByteArray line = "line " + QByteArray::number(number) + ":";
    while (line.size() < 1017)
        line += " sv_cvar_" + QByteArray::number(line.size());
    return QByteArray(4, '\xFF') + 'l' + line.left(1017) + '\n' + '\0' + '\0';
}

struct ReplySize {
    const char *name;
    QByteArray (*reply)(int number);
};

// Processor time in microseconds: the whole process's, which counts the threads Qt may paint or
// read the display in, and the window's thread's own.
struct Cpu {
    double process = 0;
    double thread = 0;
    Cpu operator-(const Cpu &other) const { return {process - other.process, thread - other.thread}; }
};

double Microseconds(clockid_t clock)
{
    timespec now{};
    clock_gettime(clock, &now);
    return static_cast<double>(now.tv_sec) * 1e6 + static_cast<double>(now.tv_nsec) / 1e3;
}

Cpu CpuNow()
{
    return {Microseconds(CLOCK_PROCESS_CPUTIME_ID), Microseconds(CLOCK_THREAD_CPUTIME_ID)};
}

// Processor time a reply, one entry for each append (a pass's time shared among its replies). Room
// for the entries is written before the log's memory is counted, so their pages are not counted as
// the log's.
struct ReplyTimes {
    QList<double> process;
    QList<double> thread;
    qsizetype count = 0;
    explicit ReplyTimes(qsizetype most = 0) : process(most), thread(most) {}
    void Add(const Cpu &spent, int replies)
    {
        if (count == process.size()) {
            process.append(0);
            thread.append(0);
        }
        process[count] = spent.process / replies;
        thread[count] = spent.thread / replies;
        ++count;
    }
    void Done()
    {
        process.resize(count);
        thread.resize(count);
    }
};

void ReportTimes(QTextStream &out, const QString &what, const ReplyTimes &times)
{
    // "Near the start" leaves out the first appends, which pay for the window's first layouts.
    const qsizetype count = times.process.size();
    const qsizetype skip = std::min<qsizetype>(100, count / 20);
    const qsizetype sample = std::clamp<qsizetype>(count / 5, 1, 500);
    out << "    " << what << " (" << sample << " appends each end):";
    const char *separator = " whole process";
    for (const QList<double> *list : {&times.process, &times.thread}) {
        const QList<double> start = list->mid(skip, sample);
        const QList<double> end = list->mid(count - sample, sample);
        out << separator << " median " << Fixed(Median(start)) << " us near the start, " << Fixed(Median(end))
            << " us near the end (means " << Fixed(Mean(start)) << ", " << Fixed(Mean(end)) << ")";
        separator = "; this thread";
    }
    out << "\n";
}

struct Memory {
    qint64 growthKiB = 0;
    qint64 trimmedGrowthKiB = 0;
};

// Read as soon as the log is full. The allocator keeps what the log's string freed as it grew in
// its heap, where the process still holds it; after malloc_trim, what is left is what the log holds.
Memory MeasureMemory(qint64 residentBefore)
{
    Memory memory;
    memory.growthKiB = ResidentKiB() - residentBefore;
    malloc_trim(0);
    memory.trimmedGrowthKiB = ResidentKiB() - residentBefore;
    return memory;
}

void ReportMemory(QTextStream &out, const Memory &memory, qint64 characters)
{
    const double perCharacter = memory.growthKiB * 1024.0 / characters;
    out << "    resident memory grew " << Fixed(memory.growthKiB / 1024.0) << " MiB for " << Millions(characters)
        << " M characters: " << Fixed(perCharacter, 2) << " bytes a character, " << Fixed(perCharacter / 2, 2)
        << " times the text as UTF-16 (" << Fixed(memory.trimmedGrowthKiB * 1024.0 / characters / 2, 2)
        << " times after malloc_trim)\n";
}

class PaintCounter : public QObject
{
public:
    explicit PaintCounter(QWidget *widget) { widget->installEventFilter(this); }
    qint64 paints = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

// A console window on screen and painted, its log empty, the resident memory counted after.
struct ShownLog {
    ShownConsole console;
    ReplyLog *log = console.log;
    PaintCounter counter{log->viewport()};
    qint64 residentBefore = 0;
    ShownLog()
    {
        // Under a real display the window is mapped and painted a few event passes after show().
        if (!QTest::qWaitForWindowExposed(&console.window))
            FailBenchmark(QStringLiteral("reply log: the console window was never shown"));
        for (int i = 0; i < 10; ++i)
            QCoreApplication::processEvents();
        malloc_trim(0); // what an earlier window freed goes back to the system before the count
        residentBefore = ResidentKiB();
    }
    // Runs event passes until the log's view has painted again since it had painted paintsBefore
    // times (at most 100), then one more for whatever the paint left behind, as an idle window
    // would see to. Gives the passes it took to the paint.
    int PassesToPaint(qint64 paintsBefore) const
    {
        int passes = 0;
        for (; passes < 100 && counter.paints == paintsBefore; ++passes)
            QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        return passes;
    }
};

QList<QString> JoinedPasses(const QList<QString> &texts)
{
    QList<QString> passes;
    for (qsizetype first = 0; first < texts.size(); first += RepliesAPass) {
        QString pass;
        for (qsizetype i = first; i < first + RepliesAPass; ++i)
            pass += texts.at(i % texts.size());
        passes.append(pass);
    }
    return passes;
}

// What the window does before the log sees a reply, timed here so it can be told from the log's share.
void ReportMakingText(QTextStream &out, const ReplySize &size, const QList<QString> &texts)
{
    QList<QByteArray> datagrams;
    for (int i = 0; i < MadeReplies; ++i)
        datagrams.append(size.reply(i));
    const Cpu start = CpuNow();
    qsizetype characters = 0;
    for (const QByteArray &datagram : datagrams)
        characters += ReplyLogText(ReadServerDatagram(datagram).Text).size();
    const Cpu read = CpuNow();
    qsizetype joined = 0;
    for (int round = 0; round < 8; ++round)
        joined += JoinedPasses(texts).size();
    const Cpu end = CpuNow();
    out << "reply log, " << size.name << ": " << datagrams.first().size() << " bytes as a datagram, "
        << texts.first().size() << " characters of log each (" << characters / MadeReplies
        << " on average); not counted below: reading "
        << "a datagram into log text " << Fixed((read - start).thread / MadeReplies, 2)
        << " us, joining a pass of them " << Fixed((end - read).thread / (joined * RepliesAPass), 2) << " us a reply\n";
}

void Flood(QTextStream &out, const QList<QString> &texts)
{
    const QList<QString> passes = JoinedPasses(texts);
    const qsizetype most = LogCharacters() / passes.first().size() + 2;
    ReplyTimes times(most);
    ReplyTimes appendTimes(most);
    ShownLog shown;
    ReplyLog *log = shown.log;
    QElapsedTimer wall;
    wall.start();
    qsizetype count = 0;
    for (; Fits(*log, passes.at(count % passes.size())); ++count) {
        const Cpu start = CpuNow();
        log->AppendText(passes.at(count % passes.size()));
        const Cpu appended = CpuNow();
        QCoreApplication::processEvents();
        const Cpu end = CpuNow();
        times.Add(end - start, RepliesAPass);
        appendTimes.Add(appended - start, RepliesAPass);
    }
    const double seconds = wall.nsecsElapsed() / 1e9;
    const Memory memory = MeasureMemory(shown.residentBefore);
    times.Done();
    appendTimes.Done();
    out << "  flood, " << RepliesAPass
        << " replies joined into one AppendText, then one event pass: " << count * RepliesAPass << " replies in "
        << count << " passes to " << Millions(log->CharacterCount()) << " M characters in " << Fixed(seconds, 2)
        << " s, " << shown.counter.paints << " paints\n";
    ReportTimes(out, QStringLiteral("processor time a reply, a pass's shared among its replies"), times);
    ReportTimes(out, QStringLiteral("of which AppendText"), appendTimes);
    ReportMemory(out, memory, log->CharacterCount());
}

struct TimedRun {
    qsizetype replies = 0;
    double seconds = 0; // from the first tick to the one after the last reply
    ReplyTimes times;   // from each tick to the next: the reply, its repaint if any, the loop's own work
    Cpu total;
};

// Replies into the log (none when it is null) from a 1 ms timer, while the event loop runs as in
// the program: a repaint waits for the loop, and one paint serves every reply it finds.
TimedRun DriveByTimer(ReplyLog *log, const QList<QString> &texts)
{
    TimedRun run;
    QList<Cpu> ticks;
    ticks.reserve(TimedReplies() + 1);
    QEventLoop loop;
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.setInterval(1);
    QElapsedTimer wall;
    QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
        ticks.append(CpuNow());
        if (ticks.size() == 1)
            wall.start();
        if (ticks.size() > TimedReplies()) {
            run.seconds = wall.nsecsElapsed() / 1e9;
            timer.stop();
            loop.quit();
            return;
        }
        if (log)
            log->AppendText(texts.at((ticks.size() - 1) % texts.size()));
    });
    timer.start();
    loop.exec();
    run.replies = ticks.size() - 1;
    for (qsizetype i = 1; i < ticks.size(); ++i)
        run.times.Add(ticks.at(i) - ticks.at(i - 1), 1);
    run.times.Done();
    run.total = ticks.last() - ticks.first();
    return run;
}

void ReportTimedRun(QTextStream &out, const QString &start, const TimedRun &run, const TimedRun &timerAlone,
                    qint64 paints, qint64 characters)
{
    out << "  one reply a millisecond (a precise 1 ms timer, the event loop running), " << start << ": " << run.replies
        << " replies in " << Fixed(run.seconds, 2) << " s, " << Fixed(run.replies / run.seconds, 0)
        << " a second (the timer alone " << Fixed(timerAlone.replies / timerAlone.seconds, 0) << "), " << paints
        << " paints, " << Millions(characters) << " M characters at the end; processor time "
        << Fixed(run.total.process / run.replies) << " us a reply, whole process ("
        << Fixed(run.total.thread / run.replies) << " this thread; the timer alone "
        << Fixed(timerAlone.total.process / timerAlone.replies) << ")\n";
    ReportTimes(out, QStringLiteral("processor time from one tick to the next"), run.times);
}

void OneAMillisecond(QTextStream &out, const QList<QString> &texts, const TimedRun &timerAlone, bool filledFirst)
{
    const QList<QString> passes = filledFirst ? JoinedPasses(texts) : QList<QString>();
    ShownLog shown;
    ReplyLog *log = shown.log;
    for (qsizetype i = 0; filledFirst && Fits(*log, passes.at(i % passes.size())); ++i)
        log->AppendText(passes.at(i % passes.size()));
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents();
    const qint64 paintsBefore = shown.counter.paints;
    const QString start =
        filledFirst ? QStringLiteral("on a log already holding %1 M characters").arg(Millions(log->CharacterCount()))
                    : QStringLiteral("on an empty log");
    const TimedRun run = DriveByTimer(log, texts);
    ReportTimedRun(out, start, run, timerAlone, shown.counter.paints - paintsBefore, log->CharacterCount());
}

// A reply every few seconds, without the seconds: the window idles 20 ms before each reply, long
// enough for the log to paint a reply the moment it comes, as after any quiet spell (it shows
// replies that come closer than a frame together). Every reply pays for a paint of its own. Run
// on an empty log and on one already holding the whole log; the sleeps are not processor time.
// Each reply is followed, after the same idle, by the least any paint costs: 4 x 4 pixels of the
// view repainted, nothing appended. What a reply costs beyond that is the log's own; taken in
// turns, whatever else the machine does weighs on both alike.
void OneEveryFewSeconds(QTextStream &out, const QList<QString> &texts, bool filledFirst)
{
    const QList<QString> passes = filledFirst ? JoinedPasses(texts) : QList<QString>();
    ReplyTimes times(IdleReplies());
    ReplyTimes appendTimes(IdleReplies());
    ReplyTimes repaintTimes(IdleReplies());
    ShownLog shown;
    ReplyLog *log = shown.log;
    for (qsizetype i = 0; filledFirst && Fits(*log, passes.at(i % passes.size())); ++i)
        log->AppendText(passes.at(i % passes.size()));
    QTest::qWait(IdleMs);
    const qint64 startPaints = shown.counter.paints;
    const qsizetype startCharacters = log->CharacterCount();
    qsizetype unpainted = 0;
    qsizetype eventPasses = 0;
    for (int count = 0; count < IdleReplies(); ++count) {
        QThread::msleep(IdleMs);
        const qint64 paintsBefore = shown.counter.paints;
        const Cpu start = CpuNow();
        log->AppendText(texts.at(count % texts.size()));
        const Cpu appended = CpuNow();
        eventPasses += shown.PassesToPaint(paintsBefore);
        const Cpu end = CpuNow();
        if (shown.counter.paints == paintsBefore)
            ++unpainted;
        times.Add(end - start, 1);
        appendTimes.Add(appended - start, 1);

        QThread::msleep(IdleMs);
        const qint64 paintsBeforeRepaint = shown.counter.paints;
        const Cpu repaintStart = CpuNow();
        log->viewport()->update(QRect(0, 0, 4, 4));
        shown.PassesToPaint(paintsBeforeRepaint);
        repaintTimes.Add(CpuNow() - repaintStart, 1);
    }
    const Memory memory = MeasureMemory(shown.residentBefore);
    times.Done();
    appendTimes.Done();
    repaintTimes.Done();
    out << "  one every 5 s, simulated (" << IdleMs << " ms idle before each reply, then events until its repaint is "
        << "painted), "
        << (filledFirst ? QStringLiteral("on a log already holding %1 M characters").arg(Millions(startCharacters))
                        : QStringLiteral("on an empty log"))
        << ": " << IdleReplies() << " replies, " << shown.counter.paints - startPaints << " paints, "
        << Fixed(double(eventPasses) / IdleReplies(), 2) << " event passes to the paint";
    if (unpainted > 0)
        out << ", " << unpainted << " REPLIES NEVER PAINTED";
    out << "\n";
    ReportTimes(out, QStringLiteral("processor time a reply"), times);
    ReportTimes(out, QStringLiteral("of which AppendText"), appendTimes);
    ReportTimes(out, QStringLiteral("the smallest repaint after each, the same idle before it"), repaintTimes);
    const double replyUs = Median(times.process);
    const double repaintUs = Median(repaintTimes.process);
    out << "    a reply against the smallest repaint, whole process, medians of all: " << Fixed(replyUs)
        << " us against " << Fixed(repaintUs) << " us, " << Fixed(replyUs / repaintUs, 2) << " times\n";
    if (filledFirst)
        ReportMemory(out, memory, log->CharacterCount());
}

// Replies of the largest datagram without a single line break or space: the log's worst case.
void UnbrokenReplies(QTextStream &out)
{
    const int replies = Sized(10, 1);
    ShownConsole console;
    ReplyLog *log = console.log;
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < replies; ++i) {
        const QByteArray reply = QByteArray(4, '\xFF') + 'l' + QByteArray(65500, char('a' + i)) + '\0' + '\0';
        log->AppendText(ReplyLogText(ReadServerDatagram(reply).Text));
        QCoreApplication::processEvents();
    }
    out << "reply log: " << replies << " replies of 65,507 bytes without a line break, shown in " << clock.elapsed()
        << " ms\n";
}

// A full log, its view laid out afresh at another width: the rows of every line counted again,
// then the first paint. Each width in turn, from the design's log, a few times; the widths are the
// log's own in a window the user drags wider, maximises and restores.
void FullLogResized(QTextStream &out, const QList<QString> &texts)
{
    const QList<QString> passes = JoinedPasses(texts);
    ShownLog shown;
    ReplyLog *log = shown.log;
    for (qsizetype i = 0; Fits(*log, passes.at(i % passes.size())); ++i)
        log->AppendText(passes.at(i % passes.size()));
    QTest::qWait(IdleMs);
    const QSize design = log->size();
    const QList<QSize> sizes = {design + QSize(200, 100), design + QSize(1280 - 657, 720 - 481), design};
    out << "  a full log of " << Millions(log->CharacterCount()) << " M characters in " << log->RowCount()
        << " rows, resized:\n";
    for (const QSize &size : sizes) {
        QList<double> process;
        QList<double> wall;
        for (int round = 0; round < Sized(5, 1); ++round) {
            log->resize(design.width() - 40, design.height()); // from elsewhere each time
            shown.PassesToPaint(shown.counter.paints);
            QElapsedTimer clock;
            clock.start();
            const Cpu start = CpuNow();
            const qint64 paintsBefore = shown.counter.paints;
            log->resize(size);
            shown.PassesToPaint(paintsBefore);
            process.append((CpuNow() - start).process / 1000);
            wall.append(clock.nsecsElapsed() / 1e6);
        }
        out << "    to a view of " << log->viewport()->width() << " x " << log->viewport()->height() << " pixels ("
            << log->RowCount() << " rows): " << Fixed(Median(process)) << " ms of processor time, "
            << Fixed(Median(wall)) << " ms to its paint, medians of " << process.size() << "\n";
        if (!log->AtEnd())
            FailBenchmark(QStringLiteral("reply log: a resized full log no longer shows its end"));
    }
}

// Every widget of the window that paints, by name (or class), and its paints and area.
class PaintCensus : public QObject
{
public:
    struct Count {
        qint64 paints = 0;
        qint64 pixels = 0;
    };
    QMap<QString, Count> counts;
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && watched->isWidgetType()) {
            const QString name = watched->objectName().isEmpty() ? QLatin1String(watched->metaObject()->className())
                                                                 : watched->objectName();
            const QString owner = watched->parent() && !watched->parent()->objectName().isEmpty()
                                      ? watched->parent()->objectName() + QLatin1Char('/')
                                      : QString();
            Count &count = counts[owner + name];
            ++count.paints;
            const QRect area = static_cast<QPaintEvent *>(event)->rect();
            count.pixels += qint64(area.width()) * area.height();
        }
        return false;
    }
};

// What a lone reply paints, widget by widget, on a log of a few rows and on a full one: the log's
// new rows alone should be painted, and the scroll bar only when its handle moves.
void CountLonePaints(QTextStream &out, const QList<QString> &texts, bool filledFirst)
{
    ShownLog shown;
    ReplyLog *log = shown.log;
    if (filledFirst) {
        const QList<QString> passes = JoinedPasses(texts);
        for (qsizetype i = 0; Fits(*log, passes.at(i % passes.size())); ++i)
            log->AppendText(passes.at(i % passes.size()));
    } else {
        for (int i = 0; i < 3; ++i)
            log->AppendText(texts.at(i));
    }
    QTest::qWait(IdleMs);
    const int replies = Sized(20, 2);
    PaintCensus census;
    qApp->installEventFilter(&census);
    for (int i = 0; i < replies; ++i) {
        QThread::msleep(IdleMs);
        const qint64 paintsBefore = shown.counter.paints;
        log->AppendText(texts.at(i % texts.size()));
        shown.PassesToPaint(paintsBefore);
    }
    qApp->removeEventFilter(&census);
    out << "  what " << replies << " lone replies paint, " << (filledFirst ? "on a full log" : "on a log of 3 rows")
        << " (paints, pixels a reply):";
    for (auto it = census.counts.cbegin(); it != census.counts.cend(); ++it)
        out << " " << it.key() << " " << Fixed(double(it->paints) / replies, 2) << ", "
            << Fixed(double(it->pixels) / replies, 0) << ";";
    out << "\n";
}

} // namespace

// A lone reply on an empty log and on a full one, then a full log resized: the figures a window
// that sits idle between replies, and one resized, sees.
void BenchLoneReplyAndResize(QTextStream &out)
{
    QList<QString> texts;
    for (int i = 0; i < MadeReplies; ++i)
        texts.append(ReplyLogText(ReadServerDatagram(HundredByteReply(i)).Text));
    out << "reply log, 100-byte replies:\n";
    CountLonePaints(out, texts, false);
    CountLonePaints(out, texts, true);
    out.flush();
    OneEveryFewSeconds(out, texts, false);
    out.flush();
    OneEveryFewSeconds(out, texts, true);
    out.flush();
    FullLogResized(out, texts);
    out.flush();
}

void BenchOneLineReplies(QTextStream &out)
{
    const ReplySize size{"replies of about 1 KB, each one line of 1017 characters", OneLineReply};
    QList<QString> texts;
    for (int i = 0; i < MadeReplies; ++i)
        texts.append(ReplyLogText(ReadServerDatagram(size.reply(i)).Text));
    ReportMakingText(out, size, texts);
    out.flush();
    Flood(out, texts);
    out.flush();
    FullLogResized(out, texts);
    out.flush();
}

void BenchReplyLog(QTextStream &out)
{
    // A real X server paints and flushes where the offscreen platform only fills memory.
    {
        const ShownLog shown;
        const QWidget *viewport = shown.log->viewport();
        out << "reply log on the Qt platform \"" << QGuiApplication::platformName() << "\", the log's view "
            << viewport->width() << " x " << viewport->height() << " pixels; the goal, for 100-byte replies: "
            << "resident memory at most 3 times the text as UTF-16 (2 bytes a character), at most 300 us of "
            << "processor time a reply\n";
    }
    UnbrokenReplies(out);
    out.flush();
    const TimedRun timerAlone = DriveByTimer(nullptr, {});
    out << "reply log: the 1 ms timer alone, no log: " << timerAlone.replies << " ticks in "
        << Fixed(timerAlone.seconds, 2) << " s, " << Fixed(timerAlone.replies / timerAlone.seconds, 0) << " a second, "
        << Fixed(timerAlone.total.process / timerAlone.replies, 2) << " us of processor time a tick\n";
    for (const ReplySize &size :
         {ReplySize{"100-byte replies", HundredByteReply}, ReplySize{"replies of about 1 KB", KilobyteReply}}) {
        QList<QString> texts;
        for (int i = 0; i < MadeReplies; ++i)
            texts.append(ReplyLogText(ReadServerDatagram(size.reply(i)).Text));
        ReportMakingText(out, size, texts);
        out.flush();
        Flood(out, texts);
        out.flush();
        OneAMillisecond(out, texts, timerAlone, false);
        out.flush();
        OneAMillisecond(out, texts, timerAlone, true);
        out.flush();
        OneEveryFewSeconds(out, texts, false);
        out.flush();
        OneEveryFewSeconds(out, texts, true);
        out.flush();
        FullLogResized(out, texts);
        out.flush();
    }
}
