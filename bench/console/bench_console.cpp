// Figures for the console: the reply log fed replies in each way they arrive, from a flood to one
// at a time, as it grows to 20 M characters (near the start against near the end, and the memory
// it takes), start-up with a comms.txt of 32,767 lines (reading and sorting, with a plain exchange
// sort beside the library sort, and the program's start to its first paint), one completion with
// that list, a flood of replies through the window's socket, and one 1 MB output shown in the log
// over TCP beside the same over UDP.
#include "bigoutput.h"
#include "commandlist.h"
#include "frmmain.h"
#include "protocol.h"
#include "replyflood.h"
#include "replylogbench.h"
#include "startup.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTextStream>
#include <QUdpSocket>

#include <algorithm>

namespace {

QTextStream out(stdout);

double Median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values.at(values.size() / 2);
}

QByteArray CommandFile(int lines)
{
    QRandomGenerator random(1234);
    const QByteArray letters = "abcdefghijklmnopqrstuvwxyz_";
    const QList<QByteArray> stems = {"sv_", "mp_", "cl_", "r_", "hud_", "", "admin_", "amx_"};
    QByteArray contents = "# generated command list\r\n";
    for (int i = 1; i < lines; ++i) {
        QByteArray line = stems.at(random.bounded(stems.size()));
        for (int length = random.bounded(4, 18); length > 0; --length)
            line += letters.at(random.bounded(letters.size()));
        contents += (random.bounded(10) == 0 ? line.toUpper() : line) + "\r\n";
    }
    return contents;
}

// A plain exchange sort, for comparison: passes over adjacent pairs, each pass one pair shorter after
// the second, comparing lower-cased texts and swapping when the first is greater.
void ExchangeSort(QStringList &entries)
{
    const qsizetype n = entries.size();
    for (qsizetype pass = 1; pass <= n; ++pass) {
        const qsizetype last = std::min(n - pass + 1, n - 1);
        for (qsizetype i = 1; i <= last; ++i) {
            if (entries.at(i - 1).toLower() > entries.at(i).toLower())
                entries.swapItemsAt(i - 1, i);
        }
    }
}

void BenchStartUp(const QString &path)
{
    QList<double> withEvents;
    QList<double> withEventsEveryLine;
    QList<double> withoutEvents;
    for (int run = 0; run < 7; ++run) {
        QElapsedTimer clock;
        clock.start();
        CommandList list;
        LoadCommandList(list, path, EventPassesEveryFewMilliseconds());
        SortCommandList(list);
        withEvents.append(clock.nsecsElapsed() / 1e6);

        clock.start();
        CommandList everyLine;
        LoadCommandList(everyLine, path, [] { QCoreApplication::processEvents(); });
        SortCommandList(everyLine);
        withEventsEveryLine.append(clock.nsecsElapsed() / 1e6);

        clock.start();
        CommandList plain;
        LoadCommandList(plain, path);
        const double readMs = clock.nsecsElapsed() / 1e6;
        SortCommandList(plain);
        withoutEvents.append(clock.nsecsElapsed() / 1e6);
        if (run == 0)
            out << "start-up: " << list.Entries.size() << " entries, loaded " << (list.Loaded ? "yes" : "no")
                << "; reading alone " << readMs << " ms\n";
    }
    out << "  read and sort, events let through every few milliseconds (as the program starts): median "
        << Median(withEvents) << " ms\n";
    out << "  read and sort, events let through after every line (as the program started before): median "
        << Median(withEventsEveryLine) << " ms\n";
    out << "  read and sort, no event passes: median " << Median(withoutEvents) << " ms\n";

    CommandList unsorted;
    LoadCommandList(unsorted, path);
    QStringList exchanged = unsorted.Entries;
    out << "  (the exchange sort takes a while)\n";
    out.flush();
    QElapsedTimer clock;
    clock.start();
    ExchangeSort(exchanged);
    const double exchangeMs = clock.nsecsElapsed() / 1e6;
    clock.start();
    SortCommandList(unsorted);
    const double librarySortMs = clock.nsecsElapsed() / 1e6;
    out << "  sort alone: library sort " << librarySortMs << " ms, exchange sort " << exchangeMs << " ms"
        << (exchanged == unsorted.Entries ? " (same list)" : " (LISTS DIFFER)") << "\n";
}

void BenchCompletion(const CommandList &commands)
{
    constexpr int Runs = 20000;
    const QString typed = commands.Entries.at(commands.Entries.size() / 2).left(5);
    QLineEdit box;
    double total = 0;
    QElapsedTimer clock;
    for (int i = 0; i < Runs; ++i) {
        box.setText(typed);
        clock.start();
        CompleteCommand(&box, commands);
        total += clock.nsecsElapsed();
    }
    out << "completion: CompleteCommand on \"" << typed << "\" -> \"" << box.text() << "\": " << total / Runs / 1000.0
        << " us\n";

    // The same through a key release in the command box of a connected console window.
    QUdpSocket silentServer;
    silentServer.bind(QHostAddress::LocalHost, 0);
    QTemporaryDir folder;
    frmMain window(commands, folder.path());
    window.show();
    window.findChild<QLineEdit *>(QStringLiteral("txtIP"))->setText(QStringLiteral("127.0.0.1"));
    window.findChild<QLineEdit *>(QStringLiteral("txtPort"))->setText(QString::number(silentServer.localPort()));
    window.findChild<QLineEdit *>(QStringLiteral("txtPassword"))->setText(QStringLiteral("pw"));
    window.findChild<QPushButton *>(QStringLiteral("cmdConnect"))->click();
    auto *command = window.findChild<QLineEdit *>(QStringLiteral("txtSend"));
    const Qt::Key lastKey = Qt::Key(Qt::Key_A + (typed.back().unicode() - 'a'));
    total = 0;
    for (int i = 0; i < Runs; ++i) {
        command->setText(typed);
        QKeyEvent release(QEvent::KeyRelease, lastKey, Qt::NoModifier, typed.right(1));
        clock.start();
        QApplication::sendEvent(command, &release);
        total += clock.nsecsElapsed();
    }
    out << "  a key release in the connected console's command box: " << total / Runs / 1000.0 << " us (\""
        << command->text() << "\")\n";
}

} // namespace

// With no arguments every figure; otherwise those named: start-up, program, completion, flood, log,
// big-output.
int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const QStringList named = QCoreApplication::arguments().mid(1);
    const auto wanted = [&named](const char *group) { return named.isEmpty() || named.contains(QLatin1String(group)); };
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("comms.txt"));
    {
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(CommandFile(MostCommandEntries));
    }
    if (wanted("start-up")) {
        BenchStartUp(path);
        out.flush();
    }
    if (wanted("program")) {
        BenchProgramStartUp(out, CommandFile(MostCommandEntries));
        out.flush();
    }
    if (wanted("completion")) {
        CommandList commands;
        LoadCommandList(commands, path);
        SortCommandList(commands);
        BenchCompletion(commands);
        out.flush();
    }
    if (wanted("flood")) {
        BenchReplyFlood(out);
        out.flush();
    }
    if (wanted("log")) {
        BenchReplyLog(out);
        out.flush();
    }
    if (wanted("big-output")) {
        BenchBigOutput(out);
        out.flush();
    }
    return 0;
}
