#include "refusals.h"
#include "statspage.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

namespace {

QByteArray ReadAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The file's number on its file system: the same while the file is rewritten in place, a new one
// when another file was renamed over it.
ino_t Inode(const QString &path)
{
    struct stat info {
    };
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_ino : 0;
}

QStringList Listing(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

const QDateTime Afternoon(QDate(2006, 1, 2), QTime(15, 4, 5), Qt::UTC);

} // namespace

class TestStatsPage : public QObject
{
    Q_OBJECT

private slots:
    void writesTheFourLinesByteForByte_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("page");

        QTest::newRow("title and players")
            << QStringLiteral("Practice Server") << QByteArray("Alpha<br>Bravo<br><br><br><br><br><br><br><br>")
            << QByteArray("<HTML><title>Practice Server - Powered by Marbrel\xAE Kestrow </title>"
                          "<body bgcolor=black text=white>\r\n"
                          "<center><font face=tahoma color=white size=5>Practice Server</font></center>\r\n"
                          "<center><font face=tahoma color=blue size=2>generated on 2 Jan 2006 at 15:04:05"
                          " by Kestrow Marbrel\xAE</font></center><br>\r\n"
                          "<table border=\"0\" cellpadding=\"2\" cellspacing=\"5\" width=\"350\"><tr><td>"
                          "Alpha<br>Bravo<br><br><br><br><br><br><br><br></td></tr></table></body></html>\r\n");
        QTest::newRow("empty title")
            << QString() << QByteArray("<br><br><br><br><br><br><br><br><br>")
            << QByteArray("<HTML><title> - Powered by Marbrel\xAE Kestrow </title><body bgcolor=black text=white>\r\n"
                          "<center><font face=tahoma color=white size=5></font></center>\r\n"
                          "<center><font face=tahoma color=blue size=2>generated on 2 Jan 2006 at 15:04:05"
                          " by Kestrow Marbrel\xAE</font></center><br>\r\n"
                          "<table border=\"0\" cellpadding=\"2\" cellspacing=\"5\" width=\"350\"><tr><td>"
                          "<br><br><br><br><br><br><br><br><br></td></tr></table></body></html>\r\n");
        // The title is the administrator's own text and goes in as typed, markup included.
        QTest::newRow("title with markup and letters outside ASCII")
            << QStringLiteral(u"<i>Caf\u00E9</i> \u20AC \u4E2D") << QByteArray("X<br><br><br><br><br><br><br><br><br>")
            << QByteArray("<HTML><title><i>Caf\xE9</i> \x80 ? - Powered by Marbrel\xAE Kestrow </title>"
                          "<body bgcolor=black text=white>\r\n"
                          "<center><font face=tahoma color=white size=5><i>Caf\xE9</i> \x80 ?</font></center>\r\n"
                          "<center><font face=tahoma color=blue size=2>generated on 2 Jan 2006 at 15:04:05"
                          " by Kestrow Marbrel\xAE</font></center><br>\r\n"
                          "<table border=\"0\" cellpadding=\"2\" cellspacing=\"5\" width=\"350\"><tr><td>"
                          "X<br><br><br><br><br><br><br><br><br></td></tr></table></body></html>\r\n");
    }
    void writesTheFourLinesByteForByte()
    {
        QFETCH(QString, title);
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, page);
        QCOMPARE(StatsPageText(title, body, StampFor(Afternoon, QLocale::c())), page);
    }

    void stampsDateAndTimeWithSecondsWithoutZone_data()
    {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QDateTime>("when");
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("time");

        QTest::newRow("C") << QLocale::c() << Afternoon << QStringLiteral("2 Jan 2006") << QStringLiteral("15:04:05");
        QTest::newRow("en_US") << QLocale(QStringLiteral("en_US")) << Afternoon << QStringLiteral("1/2/06")
                               << QStringLiteral("3:04:05 PM");
        QTest::newRow("de_DE") << QLocale(QStringLiteral("de_DE")) << Afternoon << QStringLiteral("02.01.06")
                               << QStringLiteral("15:04:05");
        QTest::newRow("de_DE, local time")
            << QLocale(QStringLiteral("de_DE")) << QDateTime(QDate(2024, 12, 31), QTime(23, 59, 58), Qt::LocalTime)
            << QStringLiteral("31.12.24") << QStringLiteral("23:59:58");
    }
    void stampsDateAndTimeWithSecondsWithoutZone()
    {
        QFETCH(QLocale, locale);
        QFETCH(QDateTime, when);
        QFETCH(QString, date);
        QFETCH(QString, time);
        const PageStamp stamp = StampFor(when, locale);
        QCOMPARE(stamp.date, date);
        QCOMPARE(stamp.time, time);
    }

    void placesThePageInTheFolder_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("path");

        QTest::newRow("empty: the current folder") << QString() << QStringLiteral("marbrel.html");
        QTest::newRow("with a trailing separator")
            << QStringLiteral("/srv/www/") << QStringLiteral("/srv/www/marbrel.html");
        QTest::newRow("without one, one is added")
            << QStringLiteral("/srv/www") << QStringLiteral("/srv/www/marbrel.html");
        QTest::newRow("relative, without one") << QStringLiteral("www") << QStringLiteral("www/marbrel.html");
        QTest::newRow("root as the picker stores it") << QStringLiteral("//") << QStringLiteral("//marbrel.html");
#ifdef Q_OS_WIN
        QTest::newRow("backslash folder") << QStringLiteral("C:\\www\\") << QStringLiteral("C:\\www\\marbrel.html");
        QTest::newRow("backslash folder without one")
            << QStringLiteral("C:\\www") << QStringLiteral("C:\\www\\marbrel.html");
#endif
    }
    void placesThePageInTheFolder()
    {
        QFETCH(QString, folder);
        QFETCH(QString, path);
        QCOMPARE(StatsPagePath(folder), path);
    }

    void replacesThePage()
    {
        QTemporaryDir dir;
        const QString path = StatsPagePath(dir.path());
        QCOMPARE(SaveStatsPage(path, "first\r\n"), std::nullopt);
        QCOMPARE(ReadAll(path), QByteArray("first\r\n"));
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther);
        QCOMPARE(SaveStatsPage(path, "second\r\n"), std::nullopt);
        QCOMPARE(ReadAll(path), QByteArray("second\r\n"));
        // A web server that could read the old page can read the new one.
        const QFile::Permissions ownerGroupOther(0x7077);
        QCOMPARE(QFile::permissions(path) & ownerGroupOther, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther);
        QCOMPARE(Listing(dir.path()), QStringList{QStringLiteral("marbrel.html")});
    }

    // A page the admin may write, in a web folder that takes no new files: it is rewritten in
    // place (the same file, its owner kept), whether the new page is longer or shorter.
    void aPageInAFolderThatTakesNoNewFilesIsRewrittenInPlace_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QByteArray>("after");
        QTest::newRow("longer page") << QByteArray("old\r\n") << QByteArray("a longer new page\r\n");
        QTest::newRow("shorter page") << QByteArray("a longer old page\r\n") << QByteArray("new\r\n");
        QTest::newRow("same length") << QByteArray("old page\r\n") << QByteArray("new page\r\n");
    }
    void aPageInAFolderThatTakesNoNewFilesIsRewrittenInPlace()
    {
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, after);
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("www"));
        QVERIFY(QDir().mkdir(folder));
        const QString page = StatsPagePath(folder);
        QFile file(page);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(before);
        file.close();
        const ino_t oldInode = Inode(page);
        {
            const FolderTakingNoNewFiles refusing(folder, {page});
            QCOMPARE(refusing.Run(QCoreApplication::applicationDirPath() + QStringLiteral("/page-writer"),
                                  {page, QString::fromLatin1(after)}),
                     0);
        }
        QCOMPARE(ReadAll(page), after);
        QCOMPARE(Listing(folder), QStringList{QStringLiteral("marbrel.html")});
        QCOMPARE(Inode(page), oldInode);
    }

    // On a full disk the old page stays whole, for the web server to go on serving: written
    // beside and renamed, or rewritten in place where the folder takes no new files.
    void aFullDiskLeavesThePageWhole_data()
    {
        QTest::addColumn<bool>("inPlace");
        QTest::addColumn<int>("freePages");
        QTest::newRow("beside, no page free") << false << 0;
        QTest::newRow("beside, one page free") << false << 1;
        QTest::newRow("in place, no page free") << true << 0;
        QTest::newRow("in place, one page free") << true << 1;
    }
    void aFullDiskLeavesThePageWhole()
    {
        QFETCH(bool, inPlace);
        QFETCH(int, freePages);
        SmallDisk disk(256);
        if (disk.Path().isEmpty())
            QSKIP(qPrintable(QStringLiteral("no small disk to fill: ") + disk.WhyNot()));
        const QString folder = disk.Path() + QStringLiteral("/www");
        QVERIFY(QDir().mkdir(folder));
        const QString page = StatsPagePath(folder);
        const QByteArray old(2 * 4096, 'o'); // two pages to the last byte
        QFile file(page);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(old);
        file.close();
        QVERIFY(disk.FillLeaving(freePages));
        const QByteArray longer(4 * 4096, 'n'); // two pages more than the old one

        if (inPlace) {
            const FolderTakingNoNewFiles refusing(folder, {page});
            QCOMPARE(refusing.Run(QCoreApplication::applicationDirPath() + QStringLiteral("/page-writer"),
                                  {page, QString::fromLatin1(longer)}),
                     1);
        } else {
            const auto failure = SaveStatsPage(page, longer);
            QVERIFY(failure);
            QCOMPARE(*failure, QStringLiteral("No space left on device"));
        }
        QCOMPARE(ReadAll(page), old);
        QCOMPARE(Listing(folder), QStringList{QStringLiteral("marbrel.html")});
    }

    void aPageThatCannotBeWrittenChangesNothing_data()
    {
        QTest::addColumn<QString>("where");
        QTest::newRow("folder does not exist") << QStringLiteral("missing/");
        QTest::newRow("folder is a file") << QStringLiteral("plain-file/");
        QTest::newRow("page name taken by a folder") << QStringLiteral("taken/");
    }
    void aPageThatCannotBeWrittenChangesNothing()
    {
        QFETCH(QString, where);
        QTemporaryDir dir;
        QDir(dir.path()).mkpath(QStringLiteral("taken/marbrel.html"));
        QFile plain(dir.filePath(QStringLiteral("plain-file")));
        QVERIFY(plain.open(QIODevice::WriteOnly));
        plain.write("kept");
        plain.close();
        const QStringList before = Listing(dir.path());

        QVERIFY(SaveStatsPage(StatsPagePath(dir.filePath(where)), "page\r\n"));
        QCOMPARE(Listing(dir.path()), before);
        QCOMPARE(Listing(dir.filePath(QStringLiteral("taken"))), QStringList{QStringLiteral("marbrel.html")});
        QCOMPARE(ReadAll(plain.fileName()), QByteArray("kept"));
    }
};

QTEST_GUILESS_MAIN(TestStatsPage)
#include "test_statspage.moc"
