/*
 * Checks how the list of saved servers is written to its text form, read back from damaged input,
 * and changed on disk. A change goes through ChangeSavedServers, which hands the list to a
 * callback and returns no value on success or the reason for a failure; ReadSavedServers then
 * shows what the file holds. Tests that touch the disk work in a temporary folder of their own, so
 * they share no state and may run in any order. The remaining tests cover the lookups made on a
 * list already in memory and the splitting of typed text into address and port.
 */
#include "fixtures.h"
#include "programfolder.h"
#include "refusals.h"
#include "savedservers.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

// The roundTrip table carries whole SavedServer values in a column, and Qt Test stores and fetches
// columns by metatype.
Q_DECLARE_METATYPE(SavedServer)

namespace {

// Replaces whatever the file held. A failed QVERIFY returns from this helper only, so the calling
// test goes on with the failure already recorded.
void WriteBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// Fields not named here keep SavedServer's own defaults, so a test that depends on the protocol,
// the password flag or the last use sets them itself.
SavedServer Server(const QString &id, const QString &name, const QString &address = "127.0.0.1",
                   const QString &port = "27015")
{
    SavedServer server;
    server.Id = id;
    server.Name = name;
    server.Address = address;
    server.Port = port;
    return server;
}

const QByteArray TwoServers = "[Server]\n"
                              "Id=a\n"
                              "Name=First\n"
                              "Address=10.0.0.1\n"
                              "Port=27015\n"
                              "[Server]\n"
                              "Id=b\n"
                              "Name=Second\n"
                              "Address=10.0.0.2\n"
                              "Port=27016\n";

} // namespace

// Qt Test pairs a slot with its table by name: X_data fills the rows and X runs once for each.
// Rename both together, or the test loses its data.
class TestSavedServers : public QObject
{
    Q_OBJECT

private slots:
    // Whatever a name or an address holds comes back as it was, through the file and through
    // its text alone.
    void roundTrip_data()
    {
        QTest::addColumn<SavedServer>("server");
        SavedServer full = Server("id-1", "Public #1", "cs.example.org", "27016");
        full.LastProtocol = RconProtocol::Tcp;
        full.RememberPassword = true;
        // Too large for 32 bits and not a whole second, so a narrower integer or rounding to
        // seconds would show up as a difference.
        full.LastUsedMs = 1767225600123;
        QTest::newRow("every field") << full;
        QTest::newRow("plain") << Server("id-2", "Clan war");
        QTest::newRow("empty name") << Server("id-3", "");
        // Blanks are part of the value: a reader that trimmed them from the name, address or port
        // would fail here.
        QTest::newRow("blanks around") << Server("id-4", "  spaced  ", " 10.0.0.1 ", "27015 ");
        QTest::newRow("a record's header as name") << Server("id-5", "[Server]");
        QTest::newRow("equals and comment signs") << Server("id-6", "; a=b = c");
        // The value itself holds a backslash before n and before x41. If the writer did not escape
        // backslashes, the reader would take these for a line break and a letter.
        QTest::newRow("backslashes and escapes' look") << Server("id-7", "C:\\new\\x41\\\\n");
        QTest::newRow("line breaks and controls") << Server("id-8", "one\r\ntwo\nthree\tfour\x01\x7F");
        QTest::newRow("letters beyond ASCII") << Server("id-9", QString::fromUtf8("Сервер №1 ÿ 🎮"));
        SavedServer udp = Server("id-10", "GoldSrc");
        udp.LastProtocol = RconProtocol::Udp;
        QTest::newRow("udp") << udp;
    }
    void roundTrip()
    {
        QFETCH(SavedServer, server);
        // The second server shows that the one under test neither swallows the record after it nor
        // breaks its header.
        const QList<SavedServer> servers{server, Server("other", "after it")};
        const QByteArray text = SavedServersText(servers);
        const SavedServerList parsed = ParseSavedServers(text);
        QVERIFY2(parsed.Failure.isEmpty(), qPrintable(parsed.Failure));
        QCOMPARE(parsed.Servers, servers);

        QTemporaryDir dir;
        const QString path = dir.filePath("servers.ini");
        // There is no file at this path yet, so this also covers the first save into an empty
        // folder.
        QCOMPARE(ChangeSavedServers(path, [&](QList<SavedServer> &list) { list = servers; }), std::nullopt);
        QCOMPARE(ReadSavedServers(path).Servers, servers);
        QVERIFY(!FileBytes(path).contains("\n\n\n")); // one record a block
    }

    // What makes no server is named by its line and skipped; the servers around it are kept, and
    // the first save keeps the damaged file whole beside itself.
    void damagedFile_data()
    {
        QTest::addColumn<QByteArray>("contents");
        QTest::addColumn<QStringList>("ids");
        // How Failure has to begin; the numbers count from 1 in the damaged text, not in
        // TwoServers.
        QTest::addColumn<QString>("lines");

        QTest::newRow("a stray line") << QByteArray(TwoServers).replace("[Server]\nId=b", "garbage\n[Server]\nId=b")
                                      << QStringList{"a", "b"} << "line 6";
        QTest::newRow("no Id") << QByteArray(TwoServers).replace("Id=b\n", "") << QStringList{"a"} << "line 6";
        QTest::newRow("the same Id twice")
            << QByteArray(TwoServers).replace("Id=b", "Id=a") << QStringList{"a"} << "line 6";
        // A bad escape spoils one value, not the server: the line is reported and Id a is still in
        // the list.
        QTest::newRow("an unknown escape")
            << QByteArray(TwoServers).replace("Name=First", "Name=Fi\\qrst") << QStringList{"a", "b"} << "line 3";
        QTest::newRow("an escape cut short")
            << QByteArray(TwoServers).replace("Name=First", "Name=First\\x4") << QStringList{"a", "b"} << "line 3";
        QTest::newRow("not UTF-8") << QByteArray(TwoServers).replace("Second", "Sec\xFF\xFEond")
                                   << QStringList{"a", "b"} << "line 8";
        QTest::newRow("a key before any server") << "Name=Orphan\n" + TwoServers << QStringList{"a", "b"} << "line 1";
        QTest::newRow("an unknown key") << QByteArray(TwoServers).replace("Port=27016", "Colour=red\nPort=27016")
                                        << QStringList{"a", "b"} << "line 10";
        QTest::newRow("cut in the middle")
            << TwoServers.first(TwoServers.indexOf("Id=b") + 2) << QStringList{"a"} << "lines 6, 7";
    }
    void damagedFile()
    {
        QFETCH(QByteArray, contents);
        QFETCH(QStringList, ids);
        QFETCH(QString, lines);
        QTemporaryDir dir;
        const QString path = dir.filePath("servers.ini");
        WriteBytes(path, contents);

        const SavedServerList read = ReadSavedServers(path);
        QVERIFY(read.Damaged);
        QVERIFY2(read.Failure.startsWith(lines + " of it"), qPrintable(read.Failure));
        QStringList readIds;
        for (const SavedServer &server : read.Servers)
            readIds.append(server.Id);
        QCOMPARE(readIds, ids);

        // The callback gets the servers that could be read and adds one, which is why the count
        // below is the expected ids plus one.
        QCOMPARE(ChangeSavedServers(path, [](QList<SavedServer> &list) { list.append(Server("new", "New")); }),
                 std::nullopt);
        QCOMPARE(FileBytes(path + ".damaged"), contents);
        const SavedServerList after = ReadSavedServers(path);
        // The save writes only what was understood, so reading the new file reports nothing.
        QVERIFY2(after.Failure.isEmpty(), qPrintable(after.Failure));
        QCOMPARE(after.Servers.size(), ids.size() + 1);
    }

    // A file that is there but cannot be read, and a folder that takes no file: nothing is
    // replaced, and the reason is given.
    void unsavable_data()
    {
        QTest::addColumn<QString>("arrangement");
        QTest::newRow("a folder in its place") << "folder";
        QTest::newRow("too large") << "large";
        QTest::newRow("read-only folder") << "read-only folder";
        QTest::newRow("no folder for the settings") << "no path";
    }
    void unsavable()
    {
        QFETCH(QString, arrangement);
        QTemporaryDir dir;
        const QString folder = dir.filePath("kestrow");
        QVERIFY(QDir().mkpath(folder));
        QString path = QDir(folder).filePath("servers.ini");
        // Declared after dir and therefore destroyed before it, so the folder's read-only state is
        // given up before the temporary folder is removed.
        std::unique_ptr<ReadOnlyFolder> readOnly;
        if (arrangement == "folder") {
            QVERIFY(QDir().mkpath(path));
        } else if (arrangement == "large") {
            // The padding alone is 1 MiB, so the file exceeds that by the length of TwoServers.
            WriteBytes(path, TwoServers + QByteArray(1024 * 1024, ';'));
        } else if (arrangement == "read-only folder") {
            WriteBytes(path, TwoServers);
            // The file has to be written first, as the folder takes none once it is read-only.
            // Where such a folder cannot be arranged the row is skipped, not failed.
            readOnly = std::make_unique<ReadOnlyFolder>(folder);
            if (!readOnly->Active())
                QSKIP(qPrintable("no read-only folder to be had: " + readOnly->WhyNot()));
        } else {
            // A default SettingsLocation names no folder, and the path made from it is empty.
            path = SavedServersPath(SettingsLocation());
            QVERIFY(path.isEmpty());
        }
        // Only a regular file has bytes to compare; for the folder and the empty path this stays
        // empty and the later comparison is skipped.
        const QByteArray before = QFileInfo(path).isFile() ? FileBytes(path) : QByteArray();

        // Clearing the list makes a wrongly performed save visible, because the file's bytes would
        // then differ from those kept in before.
        const auto failure = ChangeSavedServers(path, [](QList<SavedServer> &list) { list.clear(); });
        QVERIFY(failure);
        QVERIFY(!failure->isEmpty());
        if (QFileInfo(path).isFile())
            QCOMPARE(FileBytes(path), before);
        if (arrangement == "read-only folder")
            QCOMPARE(ReadSavedServers(path).Servers.size(), 2); // still read where it cannot be written
    }

    // The servers live wherever the settings do: beside the programs of a portable copy, in the
    // user's folder for an installed one.
    void livesBesideTheSettings_data()
    {
        QTest::addColumn<bool>("portable");
        QTest::newRow("portable") << true;
        QTest::newRow("installed") << false;
    }
    void livesBesideTheSettings()
    {
        QFETCH(bool, portable);
        QTemporaryDir dir;
        const QString program = dir.filePath("program");
        const QString user = dir.filePath("user/kestrow");
        QVERIFY(QDir().mkpath(program));
        // The marker's presence is what counts, so an empty file will do. The user's folder is
        // never created: the path is worked out without it.
        if (portable)
            WriteBytes(QDir(program).filePath(PortableMarkerName), "");
        const QString path = SavedServersPath(LocateSettings(program, user));
        QCOMPARE(path, QDir(portable ? program : user).filePath("servers.ini"));
    }

    void recentServers()
    {
        QList<SavedServer> servers;
        for (int i = 0; i < 6; ++i) {
            servers.append(Server(QString::number(i), QString::number(i)));
            // (i * 7) % 6 equals i for 0 to 5, so the times run from 1000 to 1005, with server 2
            // at 0.
            servers.last().LastUsedMs = i == 2 ? 0 : 1000 + (i * 7) % 6; // 2 never used
        }
        QStringList order;
        for (const SavedServer &server : RecentServers(servers, 4))
            order.append(server.Id);
        // Latest first and cut at four: 1005, 1004, 1003 and 1001. Server 0, at 1000, falls
        // outside the limit.
        QCOMPARE(order, (QStringList{"5", "4", "3", "1"}));
        // A limit above the list's size adds nothing, and the server never used is left out: 5 of
        // 6.
        QCOMPARE(RecentServers(servers, 10).size(), 5);
    }

    void findsByAddressAndPort()
    {
        const QList<SavedServer> servers{Server("a", "A", "CS.Example.org", "27015"), Server("b", "B", "10.0.0.1")};
        // Letter case and a leading blank do not matter to the match, whereas the port below must
        // agree too.
        QCOMPARE(FindSavedServer(servers, " cs.example.org", "27015")->Id, QString("a"));
        QVERIFY(!FindSavedServer(servers, "cs.example.org", "27016"));
    }

    void splitsAddressAndPort_data()
    {
        QTest::addColumn<QString>("text");
        // An empty address means that no split is expected at all.
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("port");
        QTest::newRow("address and port") << "10.0.0.1:27016"
                                          << "10.0.0.1"
                                          << "27016";
        QTest::newRow("name, blanks around") << " cs.example.org:27015 "
                                             << "cs.example.org"
                                             << "27015";
        QTest::newRow("leading zero") << "10.0.0.1:027015"
                                      << ""
                                      << "";
        QTest::newRow("address alone") << "10.0.0.1"
                                       << ""
                                       << "";
        QTest::newRow("colon alone") << "10.0.0.1:"
                                     << ""
                                     << "";
        QTest::newRow("port 0") << "10.0.0.1:0"
                                << ""
                                << "";
        // One past the highest 16-bit port; the next row takes 65535 itself.
        QTest::newRow("port too large") << "10.0.0.1:65536"
                                        << ""
                                        << "";
        QTest::newRow("highest port") << "10.0.0.1:65535"
                                      << "10.0.0.1"
                                      << "65535";
        QTest::newRow("IPv6") << "::1"
                              << ""
                              << "";
        // The last part looks like a port, but text with more than one colon is not split.
        QTest::newRow("IPv6 with port") << "fe80::1:27015"
                                        << ""
                                        << "";
    }
    void splitsAddressAndPort()
    {
        QFETCH(QString, text);
        QFETCH(QString, address);
        QFETCH(QString, port);
        const auto split = SplitAddressAndPort(text);
        // Either both parts come back or nothing does; there is no result with only an address.
        QCOMPARE(split.has_value(), !address.isEmpty());
        if (split) {
            QCOMPARE(split->Address, address);
            QCOMPARE(split->Port, port);
        }
    }
};

QTEST_GUILESS_MAIN(TestSavedServers)
#include "test_savedservers.moc"
