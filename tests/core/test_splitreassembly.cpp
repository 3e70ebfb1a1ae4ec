#include "datagrams.h"
#include "fixtures.h"
#include "splitreassembly.h"

#include <QtTest>

namespace {

// Feeds the fragments in order and returns every whole datagram that came out.
QList<QByteArray> Feed(SplitReassembler &reassembler, const QList<QByteArray> &fragments, qint64 stepMs = 0)
{
    QList<QByteArray> wholes;
    qint64 now = 0;
    for (const QByteArray &fragment : fragments) {
        if (auto whole = reassembler.Add(fragment, now))
            wholes.append(*whole);
        now += stepMs;
    }
    return wholes;
}

} // namespace

class TestSplitReassembly : public QObject
{
    Q_OBJECT

private slots:
    void joinsTheFixtureFragments()
    {
        SplitReassembler reassembler;
        const QList<QByteArray> wholes = Feed(reassembler, {Fixture(QStringLiteral("split-cvarlist-0.bin")),
                                                            Fixture(QStringLiteral("split-cvarlist-1.bin"))});
        QCOMPARE(wholes, QList<QByteArray>{Fixture(QStringLiteral("split-cvarlist-whole.bin"))});
        QCOMPARE(reassembler.PendingSets(), 0);
    }

    void reassembles_data()
    {
        QTest::addColumn<QList<QByteArray>>("fragments");
        QTest::addColumn<QList<QByteArray>>("wholes");

        QTest::newRow("reverse order") << QList<QByteArray>{SplitFragment(5, 2, 3, "c"), SplitFragment(5, 1, 3, "b"),
                                                            SplitFragment(5, 0, 3, "a")}
                                       << QList<QByteArray>{"abc"};
        QTest::newRow("single fragment") << QList<QByteArray>{SplitFragment(1, 0, 1, "whole")}
                                         << QList<QByteArray>{"whole"};
        QTest::newRow("duplicate fragment counts once")
            << QList<QByteArray>{SplitFragment(5, 0, 2, "a"), SplitFragment(5, 0, 2, "a"), SplitFragment(5, 1, 2, "b")}
            << QList<QByteArray>{"ab"};
        QTest::newRow("two sets interleaved")
            << QList<QByteArray>{SplitFragment(1, 0, 2, "a"), SplitFragment(2, 0, 2, "x"), SplitFragment(2, 1, 2, "y"),
                                 SplitFragment(1, 1, 2, "b")}
            << QList<QByteArray>{"xy", "ab"};
        QTest::newRow("fifteen fragments") <<
            [] {
                QList<QByteArray> fifteen;
                for (int i = 0; i < 15; ++i)
                    fifteen.append(SplitFragment(9, i, 15, QByteArray(1391, char('a' + i))));
                return fifteen;
            }()
                                           << [] {
                                                  QByteArray whole;
                                                  for (int i = 0; i < 15; ++i)
                                                      whole += QByteArray(1391, char('a' + i));
                                                  return QList<QByteArray>{whole};
                                              }();
        QTest::newRow("count changes within a set drops it")
            << QList<QByteArray>{SplitFragment(5, 0, 2, "a"), SplitFragment(5, 1, 3, "b"), SplitFragment(5, 1, 2, "c")}
            << QList<QByteArray>{};
        QTest::newRow("index beyond count") << QList<QByteArray>{SplitFragment(5, 2, 2, "a")} << QList<QByteArray>{};
        QTest::newRow("count of zero") << QList<QByteArray>{SplitFragment(5, 0, 0, "a")} << QList<QByteArray>{};
        QTest::newRow("no payload") << QList<QByteArray>{SplitFragment(5, 0, 1, "")} << QList<QByteArray>{};
        QTest::newRow("header cut short")
            << QList<QByteArray>{SplitFragment(5, 0, 1, "").first(6)} << QList<QByteArray>{};
        QTest::newRow("payload too long")
            << QList<QByteArray>{SplitFragment(5, 0, 1, QByteArray(1392, 'x'))} << QList<QByteArray>{};
        QTest::newRow("not a fragment") << QList<QByteArray>{QByteArray(4, '\xFF') + "lhello"} << QList<QByteArray>{};
    }
    void reassembles()
    {
        QFETCH(QList<QByteArray>, fragments);
        QFETCH(QList<QByteArray>, wholes);
        SplitReassembler reassembler;
        QCOMPARE(Feed(reassembler, fragments), wholes);
    }

    void anIncompleteSetExpiresAfterTenSeconds()
    {
        SplitReassembler reassembler;
        QVERIFY(!reassembler.Add(SplitFragment(1, 0, 2, "a"), 0));
        QVERIFY(reassembler.Add(SplitFragment(1, 1, 2, "b"), 9999).has_value());
        QVERIFY(!reassembler.Add(SplitFragment(2, 0, 2, "a"), 20000));
        QVERIFY(!reassembler.Add(SplitFragment(2, 1, 2, "b"), 30000));
        QCOMPARE(reassembler.PendingSets(), 1); // the late half starts a set of its own
    }

    void aFloodKeepsAtMostSixteenSetsPending()
    {
        SplitReassembler reassembler;
        QVERIFY(!reassembler.Add(SplitFragment(-1, 0, 2, "a"), 0));
        for (int sequence = 0; sequence < 100000; ++sequence) {
            reassembler.Add(SplitFragment(sequence, sequence % 15, 15, "junk"), 0);
            QVERIFY(reassembler.PendingSets() <= SplitReassembler::MostPendingSets);
        }
        // The set that came first was pushed out to make room.
        QVERIFY(!reassembler.Add(SplitFragment(-1, 1, 2, "b"), 0));
    }
};

QTEST_GUILESS_MAIN(TestSplitReassembly)
#include "test_splitreassembly.moc"
