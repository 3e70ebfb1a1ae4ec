// The statistics window under conditions the ordinary tests do not reach: a flood of datagrams
// from the server and from strangers, a second process reading the page while it is rewritten,
// page folders that refuse the page, and every file of a session searched for the password.
#include "ansi.h"
#include "datagrams.h"
#include "endpointport.h"
#include "fixtures.h"
#include "frmpath.h"
#include "playerlist.h"
#include "practiceserver.h"
#include "protocol.h"
#include "resident.h"
#include "windowfixture.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QProcess>
#include <QRandomGenerator>
#include <QThread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool UnderAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool UnderAddressSanitizer = true;
#else
constexpr bool UnderAddressSanitizer = false;
#endif
#else
constexpr bool UnderAddressSanitizer = false;
#endif

const QByteArray Password("flood-secret");
const QByteArray ServerChallenge("2876193554"); // the number in challenge-reply.bin
constexpr int Strangers = 8;
constexpr qsizetype LargestDatagram = 65507; // the most one IPv4 UDP datagram can carry
constexpr qsizetype FloodSize = 100000;
// Growth of the resident set through the whole flood that still counts as bounded. Keeping a
// copy of every datagram, or of every large one, would pass it many times over.
constexpr qint64 ResidentGrowthLimitKiB = 16 * 1024;

// A print reply in the layout of the users fixtures, for the given names.
QByteArray UsersReply(const QList<QByteArray> &names)
{
    QByteArray text = "userid : uniqueid : name\n------ : ---------: ----\n";
    for (qsizetype i = 0; i < names.size(); ++i) {
        text += QByteArray::number(2 + i).rightJustified(6, ' ') + " : STEAM_0:1:" + QByteArray::number(4000 + i) +
                " : " + names.at(i) + '\n';
    }
    return PacketPrefix + 'l' + text + QByteArray::number(names.size()) + " users\n" + '\0' + '\0';
}

QList<QByteArray> Names(const QByteArray &stem, int count)
{
    QList<QByteArray> names;
    for (int i = 1; i <= count; ++i)
        names.append(stem + ' ' + QByteArray::number(i).rightJustified(2, '0'));
    return names;
}

// A print reply grown to the given size with filler at the end of its text.
QByteArray Padded(const QByteArray &reply, qsizetype size)
{
    return reply.chopped(2) + QByteArray(size - reply.size(), '.') + '\0' + '\0';
}

// Split fragments that must never make up a datagram, each group sent in a row from one port.
// Most would complete a set on their own if they were taken.
QList<QList<QByteArray>> MalformedFragments(qint32 firstSequence)
{
    const QByteArray half(600, 'm');
    qint32 sequence = firstSequence;
    return {
        {QByteArray("\xFE\xFF\xFF\xFF", 4)},                                     // the prefix alone
        {SplitFragment(++sequence, 0, 1, {})},                                   // a header without payload
        {SplitFragment(++sequence, 0, 0, half)},                                 // no fragments in the set
        {SplitFragment(++sequence, 1, 1, half)},                                 // index past the last fragment
        {SplitFragment(++sequence, 15, 15, half)},                               // the same, every index bit set
        {SplitFragment(++sequence, 0, 1, QByteArray(1392, 'm'))},                // a payload longer than a server sends
        {SplitFragment(++sequence, 0, 1, QByteArray(LargestDatagram - 9, 'm'))}, // the largest datagram
        {SplitFragment(++sequence, 0, 2, half), SplitFragment(sequence, 1, 3, half)}, // counts disagree
        {SplitFragment(++sequence, 1, 2, half)},                                      // a set that is never completed
    };
}

// The table cell of a page: the player names as the page shows them.
QByteArray BodyOf(const QByteArray &page)
{
    const qsizetype start = page.indexOf("<tr><td>");
    const qsizetype end = page.lastIndexOf("</td></tr>");
    return start < 0 || end < start ? QByteArray() : page.mid(start + 8, end - start - 8);
}

QByteArray Digest(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex();
}

// What the system reports for the UDP socket on a local port (Linux): the bytes waiting in its
// receive queue and the datagrams it dropped because the queue was full. -1 where not found.
struct SocketQueue {
    qint64 queuedBytes = -1;
    qint64 drops = -1;
    QByteArray inode;
};

SocketQueue ReceiveQueue(quint16 port)
{
    for (const char *table : {"/proc/net/udp6", "/proc/net/udp"}) {
        QFile file(QString::fromLatin1(table));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QList<QByteArray> lines = file.readAll().split('\n');
        for (qsizetype i = 1; i < lines.size(); ++i) {
            // sl local rem st tx_queue:rx_queue tr:when retrnsmt uid timeout inode ref pointer drops
            const QList<QByteArray> fields = lines.at(i).simplified().split(' ');
            if (fields.size() < 13)
                continue;
            const QByteArray &local = fields.at(1);
            bool ok = false;
            if (local.mid(local.lastIndexOf(':') + 1).toUInt(&ok, 16) != port || !ok)
                continue;
            const QByteArray &queues = fields.at(4);
            return {queues.mid(queues.indexOf(':') + 1).toLongLong(&ok, 16), fields.at(12).toLongLong(), fields.at(9)};
        }
    }
    return {};
}

// The size of the receive buffer of this process's UDP socket on a local port, as the system
// granted it (Linux), or -1.
qint64 ReceiveBufferBytes(quint16 port)
{
    const QByteArray socketLink = "socket:[" + ReceiveQueue(port).inode + ']';
    const QDir descriptors(QStringLiteral("/proc/self/fd"));
    for (const QString &name : descriptors.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        if (QFile::encodeName(QFile::symLinkTarget(descriptors.filePath(name))).endsWith(socketLink)) {
            int bytes = 0;
            socklen_t length = sizeof bytes;
            if (::getsockopt(name.toInt(), SOL_SOCKET, SO_RCVBUF, &bytes, &length) == 0)
                return bytes;
        }
    }
    return -1;
}

bool HaveSystemFigures()
{
    return ResidentKiB() >= 0 && QFileInfo::exists(QStringLiteral("/proc/net/udp"));
}

// Plain UDP sockets on 127.0.0.1 at ports the system picks. The floods send from a thread of
// their own and a Qt socket belongs to the thread that made it, so these are the system's own.
class LoopbackSockets
{
public:
    explicit LoopbackSockets(int count)
    {
        for (int i = 0; i < count; ++i) {
            const int socketFd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
            sockaddr_in address = Loopback(0);
            socklen_t length = sizeof address;
            if (socketFd < 0 || ::bind(socketFd, reinterpret_cast<sockaddr *>(&address), length) != 0 ||
                ::getsockname(socketFd, reinterpret_cast<sockaddr *>(&address), &length) != 0)
                qFatal("cannot open a UDP socket on 127.0.0.1");
            m_fds.append(socketFd);
            m_ports.append(ntohs(address.sin_port));
        }
    }
    ~LoopbackSockets()
    {
        for (const int socketFd : std::as_const(m_fds))
            ::close(socketFd);
    }
    LoopbackSockets(const LoopbackSockets &) = delete;
    LoopbackSockets &operator=(const LoopbackSockets &) = delete;

    quint16 Port(int index) const { return m_ports.at(index); }

    bool Send(int index, const QByteArray &datagram, quint16 toPort) const
    {
        const sockaddr_in to = Loopback(toPort);
        return ::sendto(m_fds.at(index), datagram.constData(), static_cast<size_t>(datagram.size()), 0,
                        reinterpret_cast<const sockaddr *>(&to), sizeof to) == datagram.size();
    }

    // The datagrams waiting at one socket, read without waiting for more.
    QList<QByteArray> Drain(int index) const
    {
        QList<QByteArray> datagrams;
        QByteArray buffer(LargestDatagram, Qt::Uninitialized);
        ssize_t size = 0;
        while ((size = ::recv(m_fds.at(index), buffer.data(), static_cast<size_t>(buffer.size()), MSG_DONTWAIT)) >= 0)
            datagrams.append(buffer.left(size));
        return datagrams;
    }

private:
    static sockaddr_in Loopback(quint16 port)
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(port);
        return address;
    }

    QList<int> m_fds;
    QList<quint16> m_ports;
};

// One datagram of a flood and the socket it leaves from: 0 the server, the others strangers.
struct Shot {
    int from = 0;
    QByteArray datagram;
};

// Sends a list of datagrams to one local port from a thread of its own, a burst at a time while
// the port's receive queue is at most half full: the receiver always has a backlog to work
// through, and the system drops little.
class Flood
{
public:
    Flood(const LoopbackSockets &sockets, quint16 toPort, QList<Shot> shots)
        : m_sockets(sockets), m_toPort(toPort), m_shots(std::move(shots)),
          m_queueRoom(std::max<qint64>(ReceiveBufferBytes(toPort) / 2, 64 * 1024))
    {
    }
    ~Flood()
    {
        if (m_thread)
            m_thread->wait();
    }
    Flood(const Flood &) = delete;
    Flood &operator=(const Flood &) = delete;

    // `midway` runs on the sending thread once `midwayAt` datagrams are out.
    void Start(qsizetype midwayAt = -1, std::function<void()> midway = {})
    {
        m_midwayAt = midwayAt;
        m_midway = std::move(midway);
        m_thread.reset(QThread::create([this] { Run(); }));
        m_thread->start();
    }

    qsizetype Sent() const { return m_sent; }
    qsizetype Refused() const { return m_refused; }
    bool Finished() const { return m_finished; }
    // The receiver took nothing for a long while, and the flood gave up.
    bool Stalled() const { return m_stalled; }

private:
    static constexpr int Burst = 32;
    static constexpr qint64 LongestStallMs = 20000;

    void Run()
    {
        for (qsizetype i = 0; i < m_shots.size(); ++i) {
            if (i % Burst == 0 && !WaitForRoom()) {
                m_stalled = true;
                break;
            }
            if (i == m_midwayAt && m_midway)
                m_midway();
            const Shot &shot = m_shots.at(i);
            if (!m_sockets.Send(shot.from, shot.datagram, m_toPort))
                ++m_refused;
            ++m_sent;
        }
        m_finished = true;
    }

    bool WaitForRoom() const
    {
        QElapsedTimer waited;
        waited.start();
        while (ReceiveQueue(m_toPort).queuedBytes > m_queueRoom) {
            if (waited.elapsed() > LongestStallMs)
                return false;
            QThread::usleep(100);
        }
        return true;
    }

    const LoopbackSockets &m_sockets;
    const quint16 m_toPort;
    const QList<Shot> m_shots;
    const qint64 m_queueRoom;
    qsizetype m_midwayAt = -1;
    std::function<void()> m_midway;
    std::unique_ptr<QThread> m_thread;
    std::atomic<qsizetype> m_sent{0};
    std::atomic<qsizetype> m_refused{0};
    std::atomic<bool> m_finished{false};
    std::atomic<bool> m_stalled{false};
};

// Datagrams sent in a row from one socket, and how many times the flood sends them.
using GroupTable = QList<std::pair<QList<QByteArray>, int>>;

// What strangers send: lists of intruders, a challenge of their own, and every kind of damage.
GroupTable StrangerGroups(const QByteArray &intruders)
{
    const QByteArray longIntruders = UsersReply(Names("Intruder with a long name", 40));
    GroupTable groups = {
        {{PacketPrefix + "challenge rcon 1234567\n" + '\0'}, 2000},
        {{intruders.left(4)}, 2000},
        {{intruders.left(intruders.size() / 2)}, 2000},
        {{QByteArray()}, 2000},
        {{Padded(intruders, LargestDatagram)}, 900},
        {{SplitFragment(5000, 0, 2, longIntruders.left(1391)), SplitFragment(5000, 1, 2, longIntruders.mid(1391))},
         2000},
    };
    for (const QList<QByteArray> &group : MalformedFragments(9000))
        groups.append({group, 1000});
    return groups;
}

// The flood in a fixed shuffled order of groups: the server's from socket 0, the strangers'
// spread over the other sockets, and as many more `filler` from strangers as make FloodSize.
QList<Shot> FloodShots(const GroupTable &server, const GroupTable &strangers, const QByteArray &filler)
{
    QList<std::pair<int, QList<QByteArray>>> groups;
    qsizetype planned = 0;
    auto plan = [&](const GroupTable &table, bool fromServer) {
        for (const auto &[group, times] : table) {
            for (int i = 0; i < times; ++i) {
                groups.append({fromServer ? 0 : 1 + static_cast<int>(groups.size() % Strangers), group});
                planned += group.size();
            }
        }
    };
    plan(server, true);
    plan(strangers, false);
    plan({{{filler}, static_cast<int>(FloodSize - planned)}}, false);
    QRandomGenerator shuffle(20240601);
    std::shuffle(groups.begin(), groups.end(), shuffle);
    QList<Shot> shots;
    shots.reserve(planned);
    for (const auto &[from, group] : std::as_const(groups)) {
        for (const QByteArray &datagram : group)
            shots.append({from, datagram});
    }
    return shots;
}

// Runs the event loop, as the program's own would run, until done() holds or the time is up.
bool RunEventsUntil(const std::function<bool()> &done, int timeoutMs)
{
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    check.start(20);
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
    return done();
}

// The window's datagrams as they arrive, each with the page it leaves behind: none of them a
// stranger's, and no page with a stranger's names.
struct PageWatch {
    explicit PageWatch(const StatsWindow &window) : stats(window) {}

    const StatsWindow &stats;
    bool learning = true;
    QHash<QByteArray, QByteArray> bodies; // whole server datagram -> the names on its page
    int delivered = 0;
    QByteArray last;
    int unknown = 0;       // delivered, but no datagram the server sent
    int strangerPages = 0; // a page with a stranger's names on it
    QByteArray firstUnknown;

    void Arrived(const QByteArray &datagram)
    {
        ++delivered;
        last = datagram;
        const QByteArray page = stats.Page();
        if (page.contains("Intruder"))
            ++strangerPages;
        if (learning) {
            bodies.insert(datagram, BodyOf(page));
            return;
        }
        if (!bodies.contains(datagram) && unknown++ == 0)
            firstUnknown = datagram.left(48).toHex(' ');
    }
};

// When a queued user action ran, measured against the flood.
struct Handled {
    qsizetype sentBefore = -1; // datagrams of the flood sent by then
    bool floodOver = false;
    qint64 afterPostMs = -1;
};

// Points the temporary folder, the home folder and the current folder of the process at one
// fresh folder for the life of the object, so that whatever a session writes can be found.
class SessionFolders
{
public:
    SessionFolders()
    {
        const QByteArray path = QFile::encodeName(root.path());
        for (const char *variable : Redirected) {
            m_saved.append({variable, qEnvironmentVariableIsSet(variable), qgetenv(variable)});
            qputenv(variable, path);
        }
        m_oldCurrent = QDir::currentPath();
        QDir::setCurrent(root.path());
    }
    ~SessionFolders()
    {
        QDir::setCurrent(m_oldCurrent);
        for (const Saved &saved : std::as_const(m_saved)) {
            if (saved.wasSet)
                qputenv(saved.name, saved.value);
            else
                qunsetenv(saved.name);
        }
    }
    SessionFolders(const SessionFolders &) = delete;
    SessionFolders &operator=(const SessionFolders &) = delete;

    QTemporaryDir root;

private:
    static constexpr const char *Redirected[] = {"TMPDIR",         "HOME",          "XDG_CONFIG_HOME",
                                                 "XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME"};
    struct Saved {
        const char *name;
        bool wasSet;
        QByteArray value;
    };
    QList<Saved> m_saved;
    QString m_oldCurrent;
};

enum Blocker { FileForFolder, FolderForPage, UnwritableFolder };

// Whether this process can create a file in the folder whatever its permissions say (root can).
bool CanCreateIn(const QString &folder)
{
    QFile probe(folder + QStringLiteral("/probe"));
    if (!probe.open(QIODevice::WriteOnly))
        return false;
    probe.remove();
    return true;
}

} // namespace

class TestStatsStress : public QObject
{
    Q_OBJECT

private slots:
    // 100,000 datagrams at the window while it polls: the server's user lists among truncated,
    // empty, largest and malformed split datagrams, most of it from strangers on other ports.
    void floodLeavesThePageToTheServer()
    {
        if (!HaveSystemFigures())
            QSKIP("reads its figures from /proc");
        StatsWindow stats;
        QVERIFY(stats.ShowActive());
        LoopbackSockets sockets(1 + Strangers);
        stats.Fill(QStringLiteral("127.0.0.1"), sockets.Port(0), QStringLiteral("1"), QString::fromLatin1(Password));
        stats.Box("txtHN")->setText(QStringLiteral("Flood"));
        int pages = 0;
        stats.window.SetClock([&pages] {
            ++pages;
            return QDateTime::currentDateTime();
        });
        auto *endpoint = stats.Find<DatagramEndpoint>("wsk2");
        PageWatch watch(stats);
        connect(endpoint, &DatagramEndpoint::DataArrival, this, [&] { watch.Arrived(endpoint->GetData()); });
        QTest::mouseClick(stats.Button("cmdStart"), Qt::LeftButton);
        const quint16 port = LocalPortOf(*endpoint);
        QVERIFY(ReceiveQueue(port).queuedBytes >= 0);
        QVERIFY(ReceiveBufferBytes(port) > 0);

        const QByteArray users3 = Fixture(QStringLiteral("users-3.bin"));
        const QByteArray users10 = Fixture(QStringLiteral("users-10.bin"));
        const QByteArray largest = Padded(UsersReply(Names("Giant", 10)), LargestDatagram);
        const QList<QByteArray> cvarlist = {Fixture(QStringLiteral("split-cvarlist-0.bin")),
                                            Fixture(QStringLiteral("split-cvarlist-1.bin"))};
        // What the server sends in the flood, each group in a row, with how often.
        const GroupTable serverGroups = {
            {{Fixture(QStringLiteral("challenge-reply.bin"))}, 50},
            {{users3}, 300},
            {{users10}, 300},
            {{Fixture(QStringLiteral("users-12.bin"))}, 300},
            {{Fixture(QStringLiteral("users-0.bin"))}, 300},
            {{Fixture(QStringLiteral("users-32.bin"))}, 300},
            {{Fixture(QStringLiteral("empty-result.bin"))}, 50},
            {{users10.left(4)}, 50},
            {{users10.left(5)}, 50},
            {{users10.left(users10.size() / 2)}, 50},
            {{users10.chopped(1)}, 50},
            {{QByteArray()}, 100},
            {{largest}, 100},
            {cvarlist, 100},
        };
        const QList<QList<QByteArray>> serverMalformed = MalformedFragments(7000);

        // Calm first: the page each server datagram gives alone, and the malformed fragments
        // shown to give none (the next datagram delivered is the one sent after them).
        for (const auto &[group, times] : serverGroups) {
            const int before = watch.delivered;
            for (const QByteArray &datagram : group)
                QVERIFY(sockets.Send(0, datagram, port));
            QTRY_COMPARE(watch.delivered, before + 1);
        }
        for (const QList<QByteArray> &group : serverMalformed) {
            const int before = watch.delivered;
            for (const QByteArray &datagram : group)
                QVERIFY(sockets.Send(0, datagram, port));
            QVERIFY(sockets.Send(0, users3, port));
            QTRY_VERIFY(watch.delivered > before && watch.last == users3);
            QVERIFY2(watch.delivered == before + 1,
                     ("taken as a datagram: " + group.first().left(12).toHex(' ')).constData());
        }
        watch.learning = false;
        QVERIFY(watch.bodies.contains(Fixture(QStringLiteral("split-cvarlist-whole.bin"))));
        // A list the server sends calmly is on the page: at its count line, or after a quiet spell.
        for (const auto &[datagram, names] :
             {std::pair{users10, QByteArray("Juliett")}, std::pair{largest, QByteArray("Giant 01<br>Giant 02")}}) {
            QVERIFY(sockets.Send(0, datagram, port));
            QTRY_VERIFY(BodyOf(stats.Page()).contains(names));
        }
        QCOMPARE(watch.strangerPages, 0);

        GroupTable fromServer = serverGroups;
        for (const QList<QByteArray> &group : serverMalformed)
            fromServer.append({group, 200});
        const QByteArray intruders = UsersReply(Names("Intruder", 10));
        QList<Shot> shots = FloodShots(fromServer, StrangerGroups(intruders), intruders);
        QCOMPARE(shots.size(), FloodSize);

        // A key typed into the title and a click on Browse, queued while the flood runs.
        QLineEdit *title = stats.Box("txtHN");
        QPushButton *browse = stats.Button("cmdBrowse");
        const QPointF centre = QRectF(browse->rect()).center();
        const QPointF globalCentre = QPointF(browse->mapToGlobal(centre.toPoint()));
        std::unique_ptr<QEvent> queued[] = {
            std::make_unique<QKeyEvent>(QEvent::KeyPress, Qt::Key_X, Qt::ShiftModifier, QStringLiteral("X")),
            std::make_unique<QKeyEvent>(QEvent::KeyRelease, Qt::Key_X, Qt::ShiftModifier, QStringLiteral("X")),
            std::make_unique<QMouseEvent>(QEvent::MouseButtonPress, centre, globalCentre, Qt::LeftButton,
                                          Qt::LeftButton, Qt::NoModifier),
            std::make_unique<QMouseEvent>(QEvent::MouseButtonRelease, centre, globalCentre, Qt::LeftButton,
                                          Qt::NoButton, Qt::NoModifier)};
        QObject *const targets[] = {title, title, browse, browse};
        QElapsedTimer clock;
        std::atomic<qint64> postedAtMs{-1};
        Flood flood(sockets, port, std::move(shots));
        Handled edit;
        Handled click;
        auto note = [&](Handled &handled) {
            handled.sentBefore = flood.Sent();
            handled.floodOver = flood.Finished();
            handled.afterPostMs = clock.elapsed() - postedAtMs;
        };
        connect(title, &QLineEdit::textChanged, this, [&] { note(edit); });
        connect(browse, &QPushButton::clicked, this, [&] { note(click); });

        sockets.Drain(0);
        const int deliveredBefore = watch.delivered;
        const int pagesBefore = pages;
        const qint64 residentBefore = ResidentKiB();
        const qint64 dropsBefore = ReceiveQueue(port).drops;
        clock.start();
        flood.Start(FloodSize * 2 / 5, [&] {
            postedAtMs = clock.elapsed();
            for (size_t i = 0; i < std::size(queued); ++i)
                QCoreApplication::postEvent(targets[i], queued[i].release());
        });
        const bool drained =
            RunEventsUntil([&] { return flood.Finished() && ReceiveQueue(port).queuedBytes == 0; }, 240000);
        const double seconds = clock.nsecsElapsed() / 1e9;
        const qint64 residentAfter = ResidentKiB();
        const qint64 dropped = ReceiveQueue(port).drops - dropsBefore;
        QList<QByteArray> polls = sockets.Drain(0);
        const qsizetype pollsDuringFlood = polls.size();

        const qsizetype arrived = flood.Sent() - flood.Refused() - dropped;
        qInfo("flood: %lld datagrams sent, %lld refused by the sender's system, %lld dropped at the window's full "
              "queue, %lld arrived and handled in %.2f s: %.0f datagrams per second",
              qint64(flood.Sent()), qint64(flood.Refused()), dropped, qint64(arrived), seconds, arrived / seconds);
        qInfo("flood: %d server datagrams delivered, %lld polls sent meanwhile", watch.delivered - deliveredBefore,
              qint64(pollsDuringFlood));
        qInfo("flood: the key was handled %lld ms after it was queued (%lld datagrams sent by then), the click "
              "%lld ms (%lld)",
              edit.afterPostMs, qint64(edit.sentBefore), click.afterPostMs, qint64(click.sentBefore));
        qInfo("flood: resident memory %lld KiB before, %lld KiB after", residentBefore, residentAfter);

        QVERIFY(drained);
        QVERIFY(!flood.Stalled());
        QCOMPARE(flood.Sent(), FloodSize);
        QVERIFY2(watch.unknown == 0, watch.firstUnknown.constData());
        QCOMPARE(watch.strangerPages, 0);
        QVERIFY(watch.delivered > deliveredBefore);
        QVERIFY(pages > pagesBefore);
        // The queued actions ran while the flood was still coming in.
        QVERIFY(edit.sentBefore >= 0 && !edit.floodOver);
        QVERIFY(click.sentBefore >= 0 && !click.floodOver);
        QCOMPARE(title->text(), QStringLiteral("FloodX"));
        QVERIFY(stats.window.findChild<frmPath *>());
        // The polls go on, and a stranger's challenge never made it into one.
        QTRY_VERIFY((polls += sockets.Drain(0)).size() > pollsDuringFlood);
        const QByteArray poll = PacketPrefix + "rcon " + ServerChallenge + " \"" + Password + "\" users";
        for (const QByteArray &sent : polls)
            QCOMPARE(sent, poll);
        if (UnderAddressSanitizer)
            qInfo("flood: memory bound not checked, the address sanitizer keeps freed memory back");
        else
            QVERIFY2(residentAfter - residentBefore < ResidentGrowthLimitKiB, "resident memory grew with the flood");

        // Once it is over, the server's next list is on the page.
        QVERIFY(sockets.Send(0, users10, port));
        QTRY_VERIFY(watch.last == users10);
        QTRY_COMPARE(BodyOf(stats.Page()), ExtractPlayerList(WholeReply({users10})));
        QVERIFY(stats.Page().contains("<title>FloodX - "));
    }

    // A second process reads the page in a tight loop while a burst of replies rewrites it.
    void readerSeesOnlyWholePages()
    {
        if (!HaveSystemFigures())
            QSKIP("reads its figures from /proc");
        StatsWindow stats;
        LoopbackSockets sockets(1);
        stats.Fill(QStringLiteral("127.0.0.1"), sockets.Port(0), QStringLiteral("0"));
        stats.Box("txtHN")->setText(QStringLiteral("Under fire"));
        auto *endpoint = stats.Find<DatagramEndpoint>("wsk2");
        QSet<QByteArray> written;
        int delivered = 0;
        connect(endpoint, &DatagramEndpoint::DataArrival, this, [&] {
            ++delivered;
            written.insert(Digest(stats.Page()));
        });
        QTest::mouseClick(stats.Button("cmdStart"), Qt::LeftButton);
        const quint16 port = LocalPortOf(*endpoint);
        QVERIFY(sockets.Send(0, Fixture(QStringLiteral("users-3.bin")), port));
        QTRY_COMPARE(delivered, 1);
        // An answer that comes before the session knows it speaks UDP is handled once it does.
        QTRY_VERIFY(!stats.Page().isEmpty());
        written.insert(Digest(stats.Page()));
        const QByteArray firstPage = stats.Page();
        const QByteArray firstLine = firstPage.left(firstPage.indexOf("\r\n") + 2);
        QVERIFY(firstLine.startsWith("<HTML><meta charset=windows-1252><title>Under fire - "));

        const QString stopFile = stats.dir.filePath(QStringLiteral("stop"));
        QProcess reader;
        reader.start(QStringLiteral(PAGE_READER), {stats.page, QString::fromLatin1(firstLine.toHex()), stopFile});
        QVERIFY(reader.waitForStarted());
        QVERIFY(reader.waitForReadyRead(10000));
        QCOMPARE(reader.readLine().trimmed(), QByteArray("reading"));

        // Pages of different lengths, so that a torn read cannot pass for a whole one.
        constexpr int Burst = 2000;
        QList<Shot> shots;
        for (int i = 0; i < Burst; ++i) {
            QList<QByteArray> names = Names("Runner", 1 + i % 12);
            names.first() += ' ' + QByteArray::number(i) + QByteArray(i % 97, 'r');
            shots.append({0, UsersReply(names)});
        }
        Flood flood(sockets, port, std::move(shots));
        QElapsedTimer clock;
        clock.start();
        flood.Start();
        QVERIFY(RunEventsUntil([&] { return flood.Finished() && ReceiveQueue(port).queuedBytes == 0; }, 240000));
        const double seconds = clock.nsecsElapsed() / 1e9;
        QVERIFY(QFile(stopFile).open(QIODevice::WriteOnly));
        QVERIFY(reader.waitForFinished(30000));
        QCOMPARE(reader.exitCode(), 0);

        qint64 reads = -1;
        qint64 whole = -1;
        qint64 unopened = -1;
        QSet<QByteArray> seen;
        QByteArrayList broken;
        for (const QByteArray &line : reader.readAllStandardOutput().split('\n')) {
            const QByteArray value = line.mid(line.indexOf(' ') + 1);
            if (line.startsWith("reads "))
                reads = value.toLongLong();
            else if (line.startsWith("whole "))
                whole = value.toLongLong();
            else if (line.startsWith("unopened "))
                unopened = value.toLongLong();
            else if (line.startsWith("page "))
                seen.insert(value);
            else if (line.startsWith("broken "))
                broken.append(value);
        }
        qInfo("page: %d datagrams rewrote the page in %.2f s while the reader read it %lld times, %lld of them a "
              "whole page; %lld distinct pages read",
              delivered - 1, seconds, reads, whole, qint64(seen.size()));
        QVERIFY2(broken.isEmpty(), broken.join('\n').constData());
        QCOMPARE(unopened, 0);
        QVERIFY(reads > 0);
        QCOMPARE(whole, reads);
        QCOMPARE(delivered, 1 + Burst - static_cast<int>(ReceiveQueue(port).drops));
        // The reader was reading while the page changed, and read nothing that was not written.
        QVERIFY(seen.size() >= 2);
        for (const QByteArray &digest : std::as_const(seen))
            QVERIFY2(written.contains(digest), digest.constData());
    }

    void pageAppearsOnceTheFolderTakesIt_data()
    {
        QTest::addColumn<int>("blocker");
        QTest::newRow("a file where the folder should be") << int(FileForFolder);
        QTest::newRow("a folder where the page should be") << int(FolderForPage);
        QTest::newRow("a folder without write permission") << int(UnwritableFolder);
    }

    // The folder refuses the page for a while; polling goes on, and the page appears once it
    // can be written, with nothing left behind from the failed attempts.
    void pageAppearsOnceTheFolderTakesIt()
    {
        QFETCH(int, blocker);
        StatsWindow stats;
        const QString folder = stats.dir.filePath(QStringLiteral("blocked"));
        const QString page = folder + QStringLiteral("/marbrel.html");
        const QByteArray inTheWay("not a folder\n");
        switch (blocker) {
        case FileForFolder: {
            QFile file(folder);
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write(inTheWay) == inTheWay.size());
            break;
        }
        case FolderForPage:
            QVERIFY(QDir().mkpath(page));
            break;
        case UnwritableFolder:
            QVERIFY(QDir().mkpath(folder));
            QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
            if (CanCreateIn(folder)) {
                QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
                QSKIP("this user writes into a folder whatever its permissions (root); the other rows block it too");
            }
            break;
        }

        PracticeServer server({0, Password, 10, false});
        QVERIFY(server.Start());
        stats.Fill(QStringLiteral("127.0.0.1"), server.Port(), QStringLiteral("1"), QString::fromLatin1(Password));
        stats.Box("txtDir")->setText(folder);
        int delivered = 0;
        connect(stats.Find<DatagramEndpoint>("wsk2"), &DatagramEndpoint::DataArrival, this, [&] { ++delivered; });
        QTest::mouseClick(stats.Button("cmdStart"), Qt::LeftButton);
        // The challenge reply and two user lists came and could not be written.
        QTRY_VERIFY_WITH_TIMEOUT(server.AcceptedCommands().size() >= 2 && delivered >= 3, 10000);
        QVERIFY(!QFileInfo(page).isFile());

        switch (blocker) {
        case FileForFolder: {
            QFile file(folder);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), inTheWay);
            file.remove();
            QVERIFY(QDir().mkpath(folder));
            break;
        }
        case FolderForPage:
            QVERIFY(QDir(page).isEmpty());
            QVERIFY(QDir(page).removeRecursively());
            break;
        case UnwritableFolder:
            QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
            break;
        }
        const qsizetype polls = server.AcceptedCommands().size();
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(page).isFile(), 5000);
        QVERIFY(server.AcceptedCommands().size() > polls);
        QFile written(page);
        QVERIFY(written.open(QIODevice::ReadOnly));
        QVERIFY(written.readAll().contains("<td>Alpha<br>Bravo<br>"));
        QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("marbrel.html")});
    }

    // A whole session with a typed password: polling, Stop, closing (which saves the settings).
    // Afterwards no file in the session's folders holds the password in any encoding.
    void passwordReachesNoFile()
    {
        SessionFolders session;
        QVERIFY(session.root.isValid());
        const QString password = QStringLiteral(u"Hunter-\u00E9t\u00E9-2718");
        PracticeServer server({0, ToAnsi(password), 10, false});
        QVERIFY(server.Start());
        StatsWindow stats;
        QVERIFY(stats.dir.path().startsWith(session.root.path()));
        QVERIFY(stats.ShowActive());
        stats.Fill(QStringLiteral("127.0.0.1"), server.Port(), QStringLiteral("1"), QString());
        stats.Box("txtHN")->setText(QStringLiteral("Secret night"));
        QLineEdit *box = stats.Box("txtPassword");
        box->setFocus();
        // Typed a key at a time, the letters outside ASCII as the keyboard would send their text.
        for (const QChar letter : password)
            QTest::sendKeyEvent(QTest::Click, box, Qt::Key_unknown, QString(letter), Qt::NoModifier);
        QCOMPARE(box->text(), password);
        QTest::mouseClick(stats.Button("cmdStart"), Qt::LeftButton);
        // Accepted polls show the password went out, and right.
        QTRY_VERIFY_WITH_TIMEOUT(server.AcceptedCommands().size() >= 3, 10000);
        QTRY_VERIFY(stats.Page().contains("Juliett"));
        QTest::mouseClick(stats.Button("cmdStop"), Qt::LeftButton);
        QVERIFY(stats.window.close());
        const QString settings = stats.settings;
        const QString page = stats.page;
        QVERIFY(QFileInfo::exists(settings));

        const QByteArray forms[] = {ToAnsi(password), password.toUtf8(),
                                    QByteArray(reinterpret_cast<const char *>(password.utf16()),
                                               password.size() * qsizetype(sizeof(char16_t)))};
        QStringList searched;
        QDirIterator files(session.root.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString path = files.next();
            QFile file(path);
            QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(path));
            const QByteArray contents = file.readAll();
            for (const QByteArray &form : forms)
                QVERIFY2(!contents.contains(form), qPrintable(path));
            searched.append(path);
        }
        qInfo("password: %lld files searched", qint64(searched.size()));
        QVERIFY(searched.contains(settings));
        QVERIFY(searched.contains(page));
    }
};

QTEST_MAIN(TestStatsStress)
#include "test_stats_stress.moc"
