// Reads a page file over and over until a stop file appears, then reports what it saw: how many
// reads, how many held a whole page (the given first line at the start, the closing line at the
// end), and a digest of every distinct text read, for the test to match against the pages written.
#include <QByteArray>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QSet>
#include <QString>

#include <cstdio>

namespace {

const QByteArray LastLine("</html>\r\n");
// However the test goes, the reader never outlives it by much.
constexpr qint64 LongestRunMs = 240000;

void Print(const QByteArray &line)
{
    std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stdout);
    std::fputc('\n', stdout);
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc != 4) {
        std::fputs("usage: stats-page-reader PAGE FIRST-LINE-IN-HEX STOP-FILE\n", stderr);
        return 2;
    }
    const QString page = QString::fromLocal8Bit(argv[1]);
    const QByteArray firstLine = QByteArray::fromHex(argv[2]);
    const QString stopFile = QString::fromLocal8Bit(argv[3]);

    qint64 reads = 0;
    qint64 whole = 0;
    qint64 unopened = 0;
    QSet<QByteArray> digests;
    QList<QByteArray> broken; // the first few reads that were not a whole page
    QByteArray previous;
    bool announced = false;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < LongestRunMs) {
        // A look for the stop file costs a system call; every 64 reads is often enough.
        if (reads % 64 == 0 && QFileInfo::exists(stopFile))
            break;
        ++reads;
        QFile file(page);
        if (!file.open(QIODevice::ReadOnly)) {
            ++unopened;
            continue;
        }
        const QByteArray text = file.readAll();
        if (text.startsWith(firstLine) && text.endsWith(LastLine))
            ++whole;
        else if (broken.size() < 3)
            broken.append(text);
        if (text != previous) {
            digests.insert(QCryptographicHash::hash(text, QCryptographicHash::Sha1).toHex());
            previous = text;
        }
        if (!announced) {
            Print("reading");
            std::fflush(stdout);
            announced = true;
        }
    }

    Print("reads " + QByteArray::number(reads));
    Print("whole " + QByteArray::number(whole));
    Print("unopened " + QByteArray::number(unopened));
    for (const QByteArray &digest : std::as_const(digests))
        Print("page " + digest);
    for (const QByteArray &text : std::as_const(broken))
        Print("broken " + QByteArray::number(text.size()) + ' ' + text.left(40).toHex() + " ... " +
              text.right(40).toHex());
    return 0;
}
