// Figures for the console: start-up with a comms.txt of 32,767 lines (reading and sorting, and the
// program's start to its first paint, beside an empty list), one completion with that list, the
// click on Connect to the line that names the protocol (beside the session alone), a flood of
// replies through the window's socket (beside other receivers of the same sender), the reply log
// fed replies in each way they arrive until it is full (and the memory it takes), the window's
// memory under a steady flood of 22,000 print datagrams a second for 22 s,
// and one 1 MB output shown in the log over TCP and over UDP (beside the sender alone).
#include "bigoutput.h"
#include "commandlist.h"
#include "connecting.h"
#include "floodmemory.h"
#include "frmmain.h"
#include "protocol.h"
#include "replyflood.h"
#include "replylogbench.h"
#include "startup.h"
#include "unattended.h"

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

// Reading and sorting the list, as the program starts, beside the same without the event passes
// it lets through while it reads.
void BenchStartUp(const QString &path)
{
    QList<double> withEvents;
    QList<double> withoutEvents;
    for (int run = 0; run < Sized(7, 1); ++run) {
        QElapsedTimer clock;
        clock.start();
        CommandList list;
        LoadCommandList(list, path, EventPassesEveryFewMilliseconds());
        SortCommandList(list);
        withEvents.append(clock.nsecsElapsed() / 1e6);

        clock.start();
        CommandList plain;
        LoadCommandList(plain, path);
        const double readMs = clock.nsecsElapsed() / 1e6;
        SortCommandList(plain);
        withoutEvents.append(clock.nsecsElapsed() / 1e6);
        if (!list.Loaded || list.Entries != plain.Entries)
            FailBenchmark(QStringLiteral("start-up: the command list read with event passes is not the one read "
                                         "without"));
        if (run == 0)
            out << "start-up: " << list.Entries.size() << " entries; reading alone " << readMs << " ms\n";
    }
    out << "  read and sort, events let through every few milliseconds (as the program starts): median "
        << Median(withEvents) << " ms, against " << Median(withoutEvents)
        << " ms with no event passes: " << QString::number(Median(withEvents) / Median(withoutEvents), 'f', 2)
        << " times\n";
}

void BenchCompletion(const CommandList &commands)
{
    const int runs = Sized(20000, 100);
    const QString typed = commands.Entries.at(commands.Entries.size() / 2).left(5);
    QLineEdit box;
    double total = 0;
    QElapsedTimer clock;
    for (int i = 0; i < runs; ++i) {
        box.setText(typed);
        clock.start();
        CompleteCommand(&box, commands);
        total += clock.nsecsElapsed();
    }
    out << "completion: CompleteCommand on \"" << typed << "\" -> \"" << box.text() << "\": " << total / runs / 1000.0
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
    for (int i = 0; i < runs; ++i) {
        command->setText(typed);
        QKeyEvent release(QEvent::KeyRelease, lastKey, Qt::NoModifier, typed.right(1));
        clock.start();
        QApplication::sendEvent(command, &release);
        total += clock.nsecsElapsed();
    }
    out << "  a key release in the connected console's command box: " << total / runs / 1000.0 << " us (\""
        << command->text() << "\")\n";
}

} // namespace

// With no arguments every figure; otherwise those named: start-up, program, completion, connect,
// flood, flood-memory, log, lone-reply (a part of log), big-output, one-line. With --smoke each once, in its smallest
// size.
int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const Unattended unattended(out);
    const QStringList groups = {QStringLiteral("start-up"),   QStringLiteral("program"),
                                QStringLiteral("completion"), QStringLiteral("connect"),
                                QStringLiteral("flood"),      QStringLiteral("flood-memory"),
                                QStringLiteral("log"),        QStringLiteral("lone-reply"),
                                QStringLiteral("big-output"), QStringLiteral("one-line")};
    const QStringList named = unattended.Arguments();
    for (const QString &name : named) {
        if (!groups.contains(name))
            FailBenchmark(QStringLiteral("no figure is called %1; there are %2").arg(name, groups.join(u' ')));
    }
    const auto wanted = [&named](const char *group) { return named.isEmpty() || named.contains(QLatin1String(group)); };
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("comms.txt"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(CommandFile(MostCommandEntries)) < 0)
            FailBenchmark(QStringLiteral("the command list could not be written in ") + dir.path());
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
    if (wanted("connect")) {
        BenchConnect(out);
        out.flush();
    }
    if (wanted("flood")) {
        BenchReplyFlood(out);
        out.flush();
    }
    if (wanted("flood-memory")) {
        BenchFloodMemory(out);
        out.flush();
    }
    if (wanted("log")) {
        BenchReplyLog(out);
        out.flush();
    }
    if (named.contains(QLatin1String("lone-reply"))) { // a part of log, alone
        BenchLoneReplyAndResize(out);
        out.flush();
    }
    if (wanted("one-line")) {
        BenchOneLineReplies(out);
        out.flush();
    }
    if (wanted("big-output")) {
        BenchBigOutput(out);
        out.flush();
    }
    return 0;
}
