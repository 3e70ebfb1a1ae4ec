#include "endpoint.h"
#include "endpointport.h"
#include "fixtures.h"
#include "loopbackserver.h"
#include "platformcases.h"

#include <QSignalSpy>
#include <QUdpSocket>
#include <QtTest>

#include <algorithm>
#include <numeric>

namespace {

const QByteArray Prefix(4, '\xFF');

// Collects what DataArrival delivers, read with GetData as the windows do.
struct Arrivals {
    QList<QByteArray> datagrams;
    explicit Arrivals(DatagramEndpoint &endpoint)
    {
        QObject::connect(&endpoint, &DatagramEndpoint::DataArrival, &endpoint,
                         [this, &endpoint](qint64) { datagrams.append(endpoint.GetData()); });
    }
};

void Connect(DatagramEndpoint &endpoint, LoopbackServer &server, const QString &host = QStringLiteral("127.0.0.1"))
{
    QVERIFY(endpoint.SetRemoteHost(host));
    endpoint.SetRemotePort(server.Port());
    QVERIFY(endpoint.Bind(0));
    QVERIFY(endpoint.SendData(Prefix + "challenge rcon"));
    QCOMPARE(server.Receive(), Prefix + "challenge rcon");
}

} // namespace

class TestEndpoint : public QObject
{
    Q_OBJECT

private slots:
    void deliversRepliesFromTheServer_data()
    {
        QTest::addColumn<QString>("host");
        QTest::newRow("IPv4 literal") << QStringLiteral("127.0.0.1");
        QTest::newRow("IPv4 written as IPv6-mapped") << QStringLiteral("::ffff:127.0.0.1");
        QTest::newRow("blanks around the address") << QStringLiteral(" 127.0.0.1 ");
    }
    void deliversRepliesFromTheServer()
    {
        QFETCH(QString, host);
        if (host == QLatin1String("localhost") && !WhyLocalhostLeavesTheMachine().isEmpty())
            QSKIP(qPrintable(WhyLocalhostLeavesTheMachine()));
        LoopbackServer server;
        DatagramEndpoint endpoint;
        Arrivals arrivals(endpoint);
        Connect(endpoint, server, host);
        QCOMPARE(endpoint.RemoteHost(), host);

        server.Reply(Fixture(QStringLiteral("challenge-reply.bin")));
        server.Reply(Fixture(QStringLiteral("echo-hello.bin")));
        QTRY_COMPARE(arrivals.datagrams.size(), 2);
        QCOMPARE(arrivals.datagrams.at(0), Fixture(QStringLiteral("challenge-reply.bin")));
        QCOMPARE(arrivals.datagrams.at(1), Fixture(QStringLiteral("echo-hello.bin")));
    }

    void dropsDatagramsFromAnyoneElse()
    {
        LoopbackServer server;
        DatagramEndpoint endpoint;
        Arrivals arrivals(endpoint);
        Connect(endpoint, server);

        QUdpSocket stranger;
        QVERIFY(stranger.bind(QHostAddress::LocalHost, 0));
        stranger.writeDatagram(Prefix + "lforged\n", QHostAddress::LocalHost, LocalPortOf(endpoint));
        server.Reply(Prefix + "lgenuine\n");
        QTRY_COMPARE(arrivals.datagrams.size(), 1);
        QTest::qWait(50);
        QCOMPARE(arrivals.datagrams, QList<QByteArray>{Prefix + "lgenuine\n"});
    }

    void aHostThatNamesNoAddressIsRefused_data()
    {
        QTest::addColumn<QString>("host");
        QTest::newRow("empty") << QString();
        QTest::newRow("blanks") << QStringLiteral("   ");
        // A name is looked up before, without blocking: the endpoint takes addresses alone.
        QTest::newRow("a name") << QStringLiteral("localhost");
    }
    void aHostThatNamesNoAddressIsRefused()
    {
        QFETCH(QString, host);
        DatagramEndpoint endpoint;
        QVERIFY(!endpoint.SetRemoteHost(host));
        endpoint.SetRemotePort(27015);
        QVERIFY(endpoint.Bind(0));
        QVERIFY(!endpoint.SendData(Prefix + "challenge rcon"));
    }

    void aClosedEndpointReopensOnSend()
    {
        LoopbackServer server;
        DatagramEndpoint endpoint;
        Arrivals arrivals(endpoint);
        Connect(endpoint, server);
        QVERIFY(endpoint.State() != 0);

        endpoint.Close();
        QCOMPARE(endpoint.State(), 0);
        endpoint.Close(); // closing twice is harmless
        QCOMPARE(endpoint.State(), 0);

        QVERIFY(endpoint.SendData(Prefix + "rcon 1 \"pw\" users"));
        QVERIFY(endpoint.State() != 0);
        QCOMPARE(server.Receive(), Prefix + "rcon 1 \"pw\" users");
        server.Reply(Fixture(QStringLiteral("users-3.bin")));
        QTRY_COMPARE(arrivals.datagrams.size(), 1);
    }

    void bindFallsBackWhenThePortIsTaken()
    {
        // Whoever holds the port (another program, or the system refusing a privileged port to an
        // ordinary user), both endpoints end up open and talking to their servers.
        QUdpSocket holder;
        holder.bind(QHostAddress::Any, 554, QAbstractSocket::DontShareAddress);

        LoopbackServer consoleServer;
        LoopbackServer statsServer;
        DatagramEndpoint console;
        DatagramEndpoint stats;
        Arrivals consoleArrivals(console);
        Arrivals statsArrivals(stats);
        for (auto [endpoint, server] : {std::pair{&console, &consoleServer}, std::pair{&stats, &statsServer}}) {
            QVERIFY(endpoint->SetRemoteHost(QStringLiteral("127.0.0.1")));
            endpoint->SetRemotePort(server->Port());
            QVERIFY(endpoint->Bind(554));
            QVERIFY(endpoint->State() != 0);
            QVERIFY(endpoint->SendData(Prefix + "challenge rcon"));
            QCOMPARE(server->Receive(), Prefix + "challenge rcon");
        }
        QVERIFY(LocalPortOf(console) != LocalPortOf(stats));
        if (holder.state() == QAbstractSocket::BoundState)
            QVERIFY(LocalPortOf(console) != 554);

        consoleServer.Reply(Prefix + "lconsole\n");
        statsServer.Reply(Prefix + "lstats\n");
        QTRY_COMPARE(consoleArrivals.datagrams, QList<QByteArray>{Prefix + "lconsole\n"});
        QTRY_COMPARE(statsArrivals.datagrams, QList<QByteArray>{Prefix + "lstats\n"});

        // A closed endpoint reopens with the same choice of port.
        console.Close();
        QVERIFY(console.SendData(Prefix + "rcon 1 \"p\" status"));
        QCOMPARE(consoleServer.Receive(), Prefix + "rcon 1 \"p\" status");
    }

    void joinsSplitRepliesBeforeDelivering()
    {
        LoopbackServer server;
        DatagramEndpoint endpoint;
        Arrivals arrivals(endpoint);
        Connect(endpoint, server);

        server.Reply(Fixture(QStringLiteral("split-cvarlist-1.bin")));
        server.Reply(Fixture(QStringLiteral("split-cvarlist-0.bin")));
        QTRY_COMPARE(arrivals.datagrams.size(), 1);
        QCOMPARE(arrivals.datagrams.at(0), Fixture(QStringLiteral("split-cvarlist-whole.bin")));
    }

    void survivesAFloodOfMalformedFragments()
    {
        LoopbackServer server;
        DatagramEndpoint endpoint;
        Arrivals arrivals(endpoint);
        Connect(endpoint, server);

        const QByteArray fragment = Fixture(QStringLiteral("split-cvarlist-0.bin"));
        for (int i = 0; i < 2000; ++i) {
            QByteArray junk = fragment.first(9 + i % 40);
            junk[4] = static_cast<char>(i);       // a new sequence each time
            junk[8] = static_cast<char>(i % 256); // any index and count, valid or not
            server.Reply(junk);
            if (i % 200 == 0)
                QCoreApplication::processEvents();
        }
        server.Reply(QByteArray("\xFE\xFF\xFF", 3));
        server.Reply(QByteArray());
        server.Reply(Prefix + "lstill here\n");
        QTRY_VERIFY(arrivals.datagrams.contains(Prefix + "lstill here\n"));
        for (const QByteArray &datagram : arrivals.datagrams)
            QVERIFY(!datagram.startsWith("\xFE\xFF\xFF\xFF"));
    }

    void otherEventsRunBetweenDatagramsOfAFlood()
    {
        LoopbackServer server;
        DatagramEndpoint endpoint;
        Connect(endpoint, server);
        constexpr int Flood = 2000;
        for (int i = 0; i < Flood; ++i)
            server.Reply(Prefix + "l" + QByteArray::number(i) + '\n');

        int arrived = 0;
        int arrivedWhenTheClickRan = -1;
        connect(&endpoint, &DatagramEndpoint::DataArrival, this, [&](qint64) {
            if (++arrived == 1) // a click queued while the flood is being read
                QMetaObject::invokeMethod(
                    this, [&] { arrivedWhenTheClickRan = arrived; }, Qt::QueuedConnection);
        });
        QTRY_VERIFY(arrivedWhenTheClickRan >= 0);
        QVERIFY2(arrivedWhenTheClickRan < 200, qPrintable(QString::number(arrivedWhenTheClickRan)));
        QTRY_COMPARE(arrived, Flood);
    }

    // Every pass that delivered something ends with ArrivalsHandled, after its last DataArrival
    // and before the next pass begins; a pass that delivered nothing (a stranger's datagram, a
    // fragment that completes no set) says nothing.
    void saysWhenEachPassOfAFloodEnds()
    {
        constexpr int largestPass = DatagramEndpoint::DatagramsPerPass;
        LoopbackServer server;
        DatagramEndpoint endpoint;
        Connect(endpoint, server);
        constexpr int Flood = 300;
        for (int i = 0; i < Flood; ++i)
            server.Reply(Prefix + "l" + QByteArray::number(i) + '\n');

        QList<int> passSizes;
        int inThisPass = 0;
        QList<int> unendedWhenTheLoopTurned; // arrivals not yet followed by ArrivalsHandled
        connect(&endpoint, &DatagramEndpoint::DataArrival, this, [&](qint64) {
            if (inThisPass++ == 0) // runs in a later turn of the event loop
                QMetaObject::invokeMethod(
                    this, [&] { unendedWhenTheLoopTurned.append(inThisPass); }, Qt::QueuedConnection);
        });
        connect(&endpoint, &DatagramEndpoint::ArrivalsHandled, this,
                [&] { passSizes.append(std::exchange(inThisPass, 0)); });
        QTRY_COMPARE(std::accumulate(passSizes.cbegin(), passSizes.cend(), 0), Flood);
        // All of the flood waits in the socket before the first pass, so passes take all they may.
        QVERIFY(std::all_of(passSizes.cbegin(), passSizes.cend(),
                            [&](int size) { return size >= 1 && size <= largestPass; }));
        QCOMPARE(*std::max_element(passSizes.cbegin(), passSizes.cend()), largestPass);
        QTRY_COMPARE(unendedWhenTheLoopTurned, QList<int>(passSizes.size(), 0));

        QUdpSocket stranger;
        QVERIFY(stranger.bind(QHostAddress::LocalHost, 0));
        stranger.writeDatagram(Prefix + "lforged\n", QHostAddress::LocalHost, LocalPortOf(endpoint));
        server.Reply(Fixture(QStringLiteral("split-cvarlist-0.bin")));
        QTest::qWait(100);
        QCOMPARE(inThisPass, 0);
        QCOMPARE(std::accumulate(passSizes.cbegin(), passSizes.cend(), 0), Flood);
    }

    void readsTheLargestDatagramWhole()
    {
        LoopbackServer server;
        DatagramEndpoint endpoint;
        Arrivals arrivals(endpoint);
        Connect(endpoint, server);

        QByteArray largest = Prefix + 'l';
        while (largest.size() < 65507)
            largest.append(static_cast<char>('a' + largest.size() % 26));
        QCOMPARE(server.socket.writeDatagram(largest, server.client, server.clientPort), qint64(65507));
        QTRY_COMPARE(arrivals.datagrams.size(), 1);
        QCOMPARE(arrivals.datagrams.at(0), largest);
    }
};

QTEST_GUILESS_MAIN(TestEndpoint)
#include "test_endpoint.moc"
