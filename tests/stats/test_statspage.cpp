/*
 * Exercises the building, placing and saving of the statistics page against real temporary
 * folders. The first tests compare StatsPageText, StampFor and StatsPagePath with exact expected
 * values; the others save a page and then look at its bytes, its permissions or identity, and what
 * else lies in the folder. A save is either a direct SaveStatsPage call or a run of the separate
 * page-writer program, which is used where the writer must be restricted, run as another user or
 * be killed. Cases that need something the system cannot offer are skipped with the reason, not
 * failed.
 */
#include "filesave.h"
#include "fixtures.h"
#include "refusals.h"
#include "specialfiles.h"
#include "statspage.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Names of everything in the folder, sorted. Hidden and system entries are included so that a
// leftover copy with a leading dot, a FIFO or a dangling link shows up; without those flags the
// checks for a clean folder would pass over them.
QStringList Listing(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// One fixed moment in UTC, so expected texts do not depend on the machine's zone. The hour, 15,
// tells a 12-hour clock from a 24-hour one, and the one-digit day and month show whether a locale
// pads them: 1/2/06 against 02.01.06.
const QDateTime Afternoon(QDate(2006, 1, 2), QTime(15, 4, 5), Qt::UTC);

// A web folder holding the long page of the two a page writer alternates between.
struct AlternatingPages {
    // The members are initialised in the order declared, and each path is built from the one above
    // it, so dir has to stay before folder and folder before page. The temporary folder lasts as
    // long as this object.
    QTemporaryDir dir;
    QString folder = dir.filePath(QStringLiteral("www"));
    QString page = StatsPagePath(folder);
    // Both pages have the same frame and an empty stamp, so they differ only in title and body.
    // The long one is 2997 bytes longer: 2999 more in the body, less one letter in each of the two
    // places the title appears.
    QByteArray longPage = StatsPageText(QStringLiteral("Long"), QByteArray(3000, 'L'), {});
    QByteArray shortPage = StatsPageText(QStringLiteral("Short"), QByteArray("S"), {});

    // Puts the long page on disk as the starting state. It can succeed only once for an object,
    // since mkdir reports failure for a folder that already exists. The QFile closes on return,
    // which writes out what it still buffers.
    bool Make() const
    {
        QFile file(page);
        return QDir().mkdir(folder) && file.open(QIODevice::WriteOnly) && file.write(longPage) == longPage.size();
    }
    // page-writer's arguments: it writes the two in turn until it is killed.
    QStringList WriterArguments() const
    {
        // The pages hold the byte \xAE, which is not valid UTF-8 by itself. Latin-1 maps every
        // byte to one character, so nothing is lost in turning the page into an argument.
        return {page, QString::fromLatin1(longPage), QString::fromLatin1(shortPage)};
    }
};

} // namespace

// Qt Test runs each private slot as a test, once for each row of the slot with the same name and
// _data at its end. No state is kept in the class: each test makes its own folder, so the order of
// tests does not matter.
class TestStatsPage : public QObject
{
    Q_OBJECT

private slots:
    void writesTheFourLinesByteForByte_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("page");

        // The expected pages are bytes, not text, and \xAE is one byte of the Windows-1252 page. A
        // \x escape takes in every hex digit that follows it, so the character after one must not
        // be a digit or a letter from a to f unless the literal is split there.
        QTest::newRow("title and players")
            << QStringLiteral("Practice Server") << QByteArray("Alpha<br>Bravo<br><br><br><br><br><br><br><br>")
            << QByteArray(
                   "<HTML><meta charset=windows-1252><title>Practice Server - Powered by Marbrel\xAE Kestrow </title>"
                   "<body bgcolor=black text=white>\r\n"
                   "<center><font face=tahoma color=white size=5>Practice Server</font></center>\r\n"
                   "<center><font face=tahoma color=blue size=2>generated on 2 Jan 2006 at 15:04:05"
                   " by Kestrow Marbrel\xAE</font></center><br>\r\n"
                   "<table border=\"0\" cellpadding=\"2\" cellspacing=\"5\" width=\"350\"><tr><td>"
                   "Alpha<br>Bravo<br><br><br><br><br><br><br><br></td></tr></table></body></html>\r\n");
        QTest::newRow("empty title")
            << QString() << QByteArray("<br><br><br><br><br><br><br><br><br>")
            << QByteArray("<HTML><meta charset=windows-1252><title> - Powered by Marbrel\xAE Kestrow </title><body "
                          "bgcolor=black text=white>\r\n"
                          "<center><font face=tahoma color=white size=5></font></center>\r\n"
                          "<center><font face=tahoma color=blue size=2>generated on 2 Jan 2006 at 15:04:05"
                          " by Kestrow Marbrel\xAE</font></center><br>\r\n"
                          "<table border=\"0\" cellpadding=\"2\" cellspacing=\"5\" width=\"350\"><tr><td>"
                          "<br><br><br><br><br><br><br><br><br></td></tr></table></body></html>\r\n");
        // The title is the administrator's own text and goes in as typed, markup included, every
        // letter kept: what the code page has as its byte, the rest as references.
        QTest::newRow("title with markup and letters outside ASCII")
            << QStringLiteral(
                   u"<i>Caf\u00E9</i> \u20AC \u4E2D \u0421\u0435\u0440\u0432\u0435\u0440 \u017Dlu\u0165\u00E1k")
            << QByteArray("X<br><br><br><br><br><br><br><br><br>")
            << QByteArray("<HTML><meta charset=windows-1252><title><i>Caf\xE9</i> \x80 &#20013; "
                          "&#1057;&#1077;&#1088;&#1074;&#1077;&#1088; \x8Elu&#357;\xE1k - Powered by Marbrel\xAE "
                          "Kestrow </title><body bgcolor=black text=white>\r\n"
                          "<center><font face=tahoma color=white size=5><i>Caf\xE9</i> \x80 &#20013; "
                          "&#1057;&#1077;&#1088;&#1074;&#1077;&#1088; \x8Elu&#357;\xE1k</font></center>\r\n"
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
        // The C locale fixes the stamp's wording whatever the machine's own locale is. In the
        // markup row U+20AC must come out as the byte \x80, its place in Windows-1252, while
        // U+4E2D has no byte there and becomes &#20013;, its number in decimal.
        QCOMPARE(StatsPageText(title, body, StampFor(Afternoon, QLocale::c())), page);
    }

    // A locale may write its time in its own script: the letters come through as references.
    void aStampInAnotherScriptKeepsItsLetters()
    {
        const QByteArray page =
            StatsPageText(QString(), QByteArray(),
                          {QStringLiteral(u"2006\u5E741\u67082\u65E5"), QStringLiteral(u"\uC624\uD6C4 3:04:05")});
        // Digits and colons stay as they are and only the letters become references: U+5E74 is
        // 24180 in decimal, U+6708 is 26376.
        QVERIFY2(page.contains("generated on 2006&#24180;1&#26376;2&#26085; at &#50724;&#54980; 3:04:05 by"),
                 page.constData());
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
        // A local time must be stamped as plainly as the UTC ones above, with no zone name after
        // it. The last seconds of a year would also show a shift to another zone, as the date
        // would change with it.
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

        // An empty folder must give the bare name. Adding a separator here would give
        // /marbrel.html, which is in the root folder and not the current one.
        QTest::newRow("empty: the current folder") << QString() << QStringLiteral("marbrel.html");
        QTest::newRow("with a trailing separator")
            << QStringLiteral("/srv/www/") << QStringLiteral("/srv/www/marbrel.html");
        // The one added is the system's own.
        QTest::newRow("without one, one is added")
            << QStringLiteral("/srv/www")
            << QStringLiteral("/srv/www") + QDir::separator() + QStringLiteral("marbrel.html");
        QTest::newRow("relative, without one")
            << QStringLiteral("www") << QStringLiteral("www") + QDir::separator() + QStringLiteral("marbrel.html");
        // The folder already ends in a separator, so nothing is added and the doubled slash is
        // kept as it is.
        QTest::newRow("root as the picker stores it") << QStringLiteral("//") << QStringLiteral("//marbrel.html");
        // Where a backslash separates folders, a folder typed with it is kept as typed.
        if (QDir::separator() == u'\\') {
            // These rows are added only where the backslash is a separator. Elsewhere it is an
            // ordinary character in a file name, and a slash would rightly be added after it.
            QTest::newRow("backslash folder") << QStringLiteral("C:\\www\\") << QStringLiteral("C:\\www\\marbrel.html");
            QTest::newRow("backslash folder without one")
                << QStringLiteral("C:\\www") << QStringLiteral("C:\\www\\marbrel.html");
        }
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
        QCOMPARE(FileBytes(path), QByteArray("first\r\n"));
        // Keeps the owner, group and other bits of QFile's permissions and drops the 0x0700 ones,
        // which tell what the user running the test may do and are not a setting of the file.
        const QFile::Permissions ownerGroupOther(0x7077);
        // Others may read but the group may not, a mix that a newly made file would hardly get by
        // default. A save that forgot to carry the permissions over would therefore show.
        QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther));
        // As the system keeps them: Windows keeps only whether the file may be written.
        const QFile::Permissions chosen = QFile::permissions(path) & ownerGroupOther;
        QCOMPARE(SaveStatsPage(path, "second\r\n"), std::nullopt);
        QCOMPARE(FileBytes(path), QByteArray("second\r\n"));
        // A web server that could read the old page can read the new one.
        QCOMPARE(QFile::permissions(path) & ownerGroupOther, chosen);
        QCOMPARE(Listing(dir.path()), QStringList{QStringLiteral("marbrel.html")});
    }

    // A page the admin may write, in a web folder that takes no new files: it is rewritten in
    // place (the same file, its owner kept), whether the new page is longer or shorter.
    void aPageInAFolderThatTakesNoNewFilesIsRewrittenInPlace_data()
    {
        // The lengths matter because the file is reused. In the shorter row 5 bytes go over 19, so
        // a writer that did not set the length afterwards would leave 14 bytes of the old page
        // behind the new one.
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
        // Taken before the write, to be compared at the end. The bytes and the listing would look
        // the same if a new file had been renamed over the page; only the number tells that the
        // file itself was kept.
        const quint64 oldNumber = FileNumber(page);
        {
            // The inner block ends the life of refusing before the page is checked, so the checks
            // below run after its destructor.
            const FolderTakingNoNewFiles refusing(folder, {page});
            if (!refusing.Active())
                QSKIP(qPrintable(QStringLiteral("no folder that takes no new files to be had: ") + refusing.WhyNot()));
            // The save runs in page-writer, started through refusing, and its exit code 0 stands
            // for a page saved. The program is looked for beside the test's own executable, so the
            // build has to put both in one folder.
            QCOMPARE(refusing.Run(QCoreApplication::applicationDirPath() + QStringLiteral("/page-writer"),
                                  {page, QString::fromLatin1(after)}),
                     0);
        }
        QCOMPARE(FileBytes(page), after);
        QCOMPARE(Listing(folder), QStringList{QStringLiteral("marbrel.html")});
        QCOMPARE(FileNumber(page), oldNumber);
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
        // Filling its pages exactly leaves no slack at the end of the old page that could take
        // some of the new bytes, so the free pages alone decide how far a write can get.
        const QByteArray old(2 * 4096, 'o'); // two pages to the last byte
        QFile file(page);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(old);
        file.close();
        // The disk is filled only after the old page is on it. The new page needs 16384 bytes:
        // four pages when written beside, or two more than the old 8192 bytes when written in
        // place. With none or one free, both ways must fail.
        QVERIFY(disk.FillLeaving(freePages));
        const QByteArray longer(4 * 4096, 'n'); // two pages more than the old one

        if (inPlace) {
            const FolderTakingNoNewFiles refusing(folder, {page});
            if (!refusing.Active())
                QSKIP(qPrintable(QStringLiteral("no folder that takes no new files to be had: ") + refusing.WhyNot()));
            // Exit code 1 is how page-writer reports a save that failed. The reason is compared
            // only in the other branch, where SaveStatsPage is called directly and returns it.
            QCOMPARE(refusing.Run(QCoreApplication::applicationDirPath() + QStringLiteral("/page-writer"),
                                  {page, QString::fromLatin1(longer)}),
                     1);
        } else {
            const auto failure = SaveStatsPage(page, longer);
            QVERIFY(failure);
            QCOMPARE(*failure, DiskFullReason());
        }
        // The whole old content is compared, so a writer that went over the first 8192 bytes
        // before finding no room for the rest would fail here. The listing after it shows that no
        // unfinished copy stays either.
        QCOMPARE(FileBytes(page), old);
        QCOMPARE(Listing(folder), QStringList{QStringLiteral("marbrel.html")});
    }

    void aPageThatCannotBeWrittenChangesNothing_data()
    {
        QTest::addColumn<QString>("where");
        QTest::newRow("folder does not exist") << QStringLiteral("missing/");
        QTest::newRow("folder is a file") << QStringLiteral("plain-file/");
        QTest::newRow("page name taken by a folder") << QStringLiteral("taken/");
        QTest::newRow("page name taken by a FIFO") << QStringLiteral("fifo/");
        QTest::newRow("page name taken by a device") << QStringLiteral("device/");
        QTest::newRow("a page its owner made read-only") << QStringLiteral("read-only/");
    }
    void aPageThatCannotBeWrittenChangesNothing()
    {
        QFETCH(QString, where);
        // Every arrangement at once, so each row shows that a failed save touches none of them;
        // where the system has no FIFOs or devices, the others.
        const auto noFifosOrDevices = WhyNoFifosOrDevices();
        // Only the two rows that are about a FIFO or a device are skipped. The other rows still
        // run on such a system, with those two arrangements left out.
        if (noFifosOrDevices && (where == QStringLiteral("fifo/") || where == QStringLiteral("device/")))
            QSKIP(qPrintable(*noFifosOrDevices));
        QTemporaryDir dir;
        // Makes a folder with the page's own name, so that the path of the page exists but cannot
        // be written as a file.
        QDir(dir.path()).mkpath(QStringLiteral("taken/marbrel.html"));
        // The folders that must hold exactly one entry, marbrel.html, after the failed save. The
        // missing folder and plain-file are left out, as neither is a folder to list; the listing
        // of the top folder and plain's bytes cover them.
        QStringList arranged{QStringLiteral("taken"), QStringLiteral("read-only")};
        if (!noFifosOrDevices) {
            QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("fifo")) &&
                    QDir(dir.path()).mkpath(QStringLiteral("device")));
            QVERIFY(MakeFifo(dir.filePath(QStringLiteral("fifo/marbrel.html"))));
            // A link to /dev/null stands in for a device, since making a real device node takes
            // special rights. It also shows whether a save follows the link to see what lies
            // behind it.
            QVERIFY(QFile::link(QStringLiteral("/dev/null"), dir.filePath(QStringLiteral("device/marbrel.html"))));
            arranged << QStringLiteral("fifo") << QStringLiteral("device");
        }
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("read-only")));
        QFile readOnly(dir.filePath(QStringLiteral("read-only/marbrel.html")));
        QVERIFY(readOnly.open(QIODevice::WriteOnly));
        readOnly.write("kept");
        readOnly.close();
        QVERIFY(readOnly.setPermissions(QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
        QFile plain(dir.filePath(QStringLiteral("plain-file")));
        QVERIFY(plain.open(QIODevice::WriteOnly));
        plain.write("kept");
        plain.close();
        // Taken once everything is arranged. Comparing it after the save catches a folder created
        // for the missing row as well as a copy left at the top.
        const QStringList before = Listing(dir.path());

        // Every row must give a reason. Its exact words are compared for the FIFO, the device and
        // the read-only page; for the other three rows it is enough that there is one.
        const auto failure = SaveStatsPage(StatsPagePath(dir.filePath(where)), "page\r\n");
        QVERIFY(failure);
        if (where == QStringLiteral("fifo/"))
            QCOMPARE(*failure, QStringLiteral("it is a FIFO, not a plain file"));
        if (where == QStringLiteral("device/"))
            QCOMPARE(*failure, QStringLiteral("it is a device, not a plain file"));
        if (where == QStringLiteral("read-only/"))
            QCOMPARE(*failure, QStringLiteral("the file is read-only"));
        QCOMPARE(Listing(dir.path()), before);
        QCOMPARE(FileBytes(readOnly.fileName()), QByteArray("kept"));
        for (const QString &folder : arranged)
            QCOMPARE(Listing(dir.filePath(folder)), QStringList{QStringLiteral("marbrel.html")});
        if (!noFifosOrDevices) {
            // The FIFO is only looked up, not read: opening one for reading waits until something
            // opens it for writing, and the test would hang.
            QVERIFY(QFileInfo(dir.filePath(QStringLiteral("fifo/marbrel.html"))).exists());
            QCOMPARE(QFileInfo(dir.filePath(QStringLiteral("device/marbrel.html"))).symLinkTarget(),
                     QStringLiteral("/dev/null"));
        }
        QCOMPARE(FileBytes(plain.fileName()), QByteArray("kept"));
    }

    // A person's files beside the page survive every write, whatever their names; only the
    // program's own old copies go.
    void onlyItsOwnOldCopiesGoFromTheWebFolder()
    {
        QTemporaryDir dir;
        const QString page = StatsPagePath(dir.path());
        const QDateTime aMinuteAgo = QDateTime::currentDateTime().addSecs(-60);
        // Names close to those of the program's own copies, all of which must stay. After kestrow-
        // the first of the last two has only three letters and the second has a digit among its
        // six characters, while the copy that must go, QkvxZp, has six letters.
        const QStringList persons = {QStringLiteral("marbrel.html.BackUp"),
                                     QStringLiteral("marbrel.html.vwiDRc"),
                                     QStringLiteral("marbrel.html~"),
                                     QStringLiteral(".marbrel.html.swp"),
                                     QStringLiteral("index.html"),
                                     QStringLiteral(".marbrel.html.kestrow-abc"),
                                     QStringLiteral(".marbrel.html.kestrow-Qk3xZp")};
        for (const QString &name : persons + QStringList{QStringLiteral(".marbrel.html.kestrow-QkvxZp")}) {
            QFile file(dir.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("a person's");
            // The text must reach the file before its time is set. Written out later, at the
            // close, it would set the modification time to now. All eight files get the same
            // content and age, so only the name can decide which one goes.
            QVERIFY(file.flush());
            QVERIFY(file.setFileTime(aMinuteAgo, QFileDevice::FileModificationTime));
        }

        QCOMPARE(SaveStatsPage(page, "page\r\n"), std::nullopt);
        QStringList expected = persons + QStringList{QStringLiteral("marbrel.html")};
        // Listing returns names in order, so the expected names are sorted as well before the two
        // are compared.
        expected.sort();
        QCOMPARE(Listing(dir.path()), expected);
        for (const QString &name : persons)
            QCOMPARE(FileBytes(dir.filePath(name)), QByteArray("a person's"));
    }

    // A page that is a link is written where the link leads, the link kept.
    void aPageThatIsALinkIsWrittenWhereItLeads()
    {
        if (const auto whyNot = WhyNoSymbolicLinks())
            QSKIP(qPrintable(*whyNot));
        QTemporaryDir dir;
        const QString page = StatsPagePath(dir.path());
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("real")));
        // The link is made before its target exists: real is still empty, and the save has to
        // create page.html there.
        QVERIFY(MakeSymbolicLink(dir.filePath(QStringLiteral("real/page.html")), page));
        QCOMPARE(SaveStatsPage(page, "linked\r\n"), std::nullopt);
        QVERIFY(QFileInfo(page).isSymLink());
        QCOMPARE(FileBytes(dir.filePath(QStringLiteral("real/page.html"))), QByteArray("linked\r\n"));
        QCOMPARE(Listing(dir.filePath(QStringLiteral("real"))), QStringList{QStringLiteral("page.html")});
    }

    // A page the web server reads by its group: saved by its owner, who is not in that group, it
    // keeps the group (rewritten in place, as a copy could not take it), so the web server can
    // still read it.
    void aSaveKeepsThePagesGroup()
    {
        if (!RunningAsRoot())
            QSKIP("needs a user who is not in the page's group, and root to arrange it");
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("www"));
        QVERIFY(QDir().mkdir(folder));
        const QString page = StatsPagePath(folder);
        QFile file(page);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("old\r\n");
        file.close();
        constexpr uint WebServers = 33;
        QVERIFY(GiveToNobody(folder) && GiveToNobody(page));
        QVERIFY(GiveToGroup(page, WebServers));
        // The group may read and others may not, so the web server's access hangs on the group
        // alone. If the page came out with another group, it could no longer be read that way.
        QVERIFY(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
        // QTemporaryDir makes its folder for its owner only. The writer runs as another user and
        // could not reach www through it, so others are allowed to enter.
        QVERIFY(QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                      QFile::ReadOther | QFile::ExeOther));
        QProcess writer;
        // The save has to run as the page's owner, without root's rights. Root may give a file to
        // any group, so a save made by the test process itself would prove nothing.
        StartAsNobody(writer, QCoreApplication::applicationDirPath() + QStringLiteral("/page-writer"),
                      {page, QStringLiteral("new page\r\n")});
        QVERIFY(writer.waitForFinished());
        QCOMPARE(writer.exitCode(), 0);
        QCOMPARE(FileBytes(page), QByteArray("new page\r\n"));
        QCOMPARE(QFileInfo(page).groupId(), WebServers);
        // Both bits are looked at together: the group can still read, and the page was not opened
        // to everyone to achieve it.
        QCOMPARE(QFileInfo(page).permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::ReadGroup);
        QCOMPARE(Listing(folder), QStringList{QStringLiteral("marbrel.html")});
    }

    // A page writer killed at random moments, again and again: replaced beside, the page is always
    // one whole page; rewritten in place, it always opens with one whole page (a kill between the
    // write and the setting of the length may leave the longer page's tail behind it, which the
    // next write takes away), never the tail first.
    void aKilledWriterLeavesAWholePage_data()
    {
        QTest::addColumn<bool>("inPlace");
        QTest::newRow("replaced beside") << false;
        QTest::newRow("rewritten in place") << true;
    }
    void aKilledWriterLeavesAWholePage()
    {
        QFETCH(bool, inPlace);
        constexpr int Kills = 30;
        const AlternatingPages pages;
        QVERIFY(pages.Make());
        // The names are bound to the members by position, so they must follow the order and the
        // number of the fields in AlternatingPages.
        const auto &[dir, folder, page, longPage, shortPage] = pages;
        // Held outside the loop so that one restriction covers all the kills, and left null when
        // the page is replaced beside; the loop takes that null as the sign to start the writer
        // directly.
        std::unique_ptr<FolderTakingNoNewFiles> refusing;
        if (inPlace) {
            refusing = std::make_unique<FolderTakingNoNewFiles>(folder, QStringList{page});
            if (!refusing->Active())
                QSKIP(qPrintable(QStringLiteral("no folder that takes no new files to be had: ") + refusing->WhyNot()));
        }

        // A fixed seed gives the same waits on each run. Where in a write the kill lands still
        // varies with the system's timing.
        QRandomGenerator random(554);
        int tails = 0;
        for (int kill = 0; kill < Kills; ++kill) {
            QProcess writer;
            const QStringList arguments = pages.WriterArguments();
            const QString program = QCoreApplication::applicationDirPath() + QStringLiteral("/page-writer");
            if (refusing)
                refusing->Start(writer, program, arguments);
            else
                writer.start(program, arguments);
            QVERIFY(writer.waitForStarted());
            // Waits from 10 to 59 ms, as the upper bound is excluded. The wait begins once the
            // process has started, so that it is spent on writing and not on starting up.
            QTest::qWait(static_cast<int>(random.bounded(10, 60)));
            writer.kill();
            // The page is read only after the writer is gone; before that, it could still change
            // between the kill and the read.
            QVERIFY(writer.waitForFinished());
            const QByteArray after = FileBytes(page);
            if (!inPlace) {
                QVERIFY2(after == longPage || after == shortPage, after.left(120).constData());
                continue;
            }
            // The two pages have different titles, so neither is the start of the other and the
            // check is clear about which page comes first.
            QVERIFY2(after.startsWith(longPage) || after.startsWith(shortPage), after.left(120).constData());
            QVERIFY(after.size() <= longPage.size());
            // Adds one when the file is neither page exactly. With the size limit above, that can
            // only be the short page with more behind it: a file that opens with the long page and
            // is no longer than it is the long page.
            tails += after != longPage && after != shortPage;
        }
        qInfo("page: %d kills, %d left the short page with the long one's tail behind it", Kills, tails);
        // A killed writer has no chance to remove its unfinished copy, so copies may lie here, but
        // only under names the program knows as its own and can later clear away.
        for (const QString &name : Listing(folder)) {
            if (name != QStringLiteral("marbrel.html"))
                QVERIFY2(IsOwnCopyName(name, QStringLiteral("marbrel.html")), qPrintable(name));
        }
    }

    // Where the web folder takes no new files, a reader may meet a mix of the old page and the
    // new one while it is rewritten in place; how often, under a writer that never stops.
    void howOftenAReaderMeetsAMixInPlace()
    {
        const AlternatingPages pages;
        QVERIFY(pages.Make());
        const auto &[dir, folder, page, longPage, shortPage] = pages;
        const FolderTakingNoNewFiles refusing(folder, {page});
        if (!refusing.Active())
            QSKIP(qPrintable(QStringLiteral("no folder that takes no new files to be had: ") + refusing.WhyNot()));
        // Declared after refusing, so it is destroyed first. If a check below fails and the test
        // returns early, QProcess's destructor ends the writer, which would not stop by itself.
        QProcess writer;
        refusing.Start(writer, QCoreApplication::applicationDirPath() + QStringLiteral("/page-writer"),
                       pages.WriterArguments());
        QVERIFY(writer.waitForStarted());
        qint64 reads = 0;
        qint64 mixed = 0;
        QElapsedTimer clock;
        clock.start();
        // Three seconds in the suite; scripts/file-attacks asks for ten.
        const qint64 seconds = qEnvironmentVariableIntValue("KESTROW_MIX_SECONDS") > 0
                                   ? qEnvironmentVariableIntValue("KESTROW_MIX_SECONDS")
                                   : 3;
        // The time comes from the environment variable if it holds a positive number; unset or not
        // a number it reads as 0, and three seconds are used. The page is read without a pause, to
        // meet as many moments of the rewriting as possible.
        while (clock.elapsed() < seconds * 1000) {
            const QByteArray read = FileBytes(page);
            ++reads;
            // Every read that is not exactly one of the two pages counts, whether it is a true
            // mix, a cut page or an empty one.
            mixed += read != longPage && read != shortPage;
        }
        writer.kill();
        QVERIFY(writer.waitForFinished());
        // The share of mixes is reported and not judged, as it depends on the machine; the test
        // only asks that something was read. qMax keeps the division from being by zero if nothing
        // was.
        qInfo("page in place: %lld reads in %lld s while it was rewritten, %lld (%.2f%%) a mix of two pages", reads,
              seconds, mixed, 100.0 * double(mixed) / double(qMax<qint64>(reads, 1)));
        QVERIFY(reads > 0);
        QCOMPARE(Listing(folder), QStringList{QStringLiteral("marbrel.html")});
    }
};

// Runs the tests with a QCoreApplication, so no display is needed; applicationDirPath, used to
// find page-writer, depends on that application object. The moc output is included below because
// the Q_OBJECT class is defined in a source file and not in a header.
QTEST_GUILESS_MAIN(TestStatsPage)
#include "test_statspage.moc"
