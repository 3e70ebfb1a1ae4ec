#include "refusals.h"
#include "settings.h"

#include <QFile>
#include <QLockFile>
#include <QProcess>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

QByteArray ReadBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void WriteBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// The text as a Windows editor saves it when "Unicode" is chosen: UTF-16, its byte-order mark first.
QByteArray Utf16(const QString &text, QStringConverter::Encoding encoding = QStringConverter::Utf16LE)
{
    QStringEncoder encoder(encoding, QStringEncoder::Flag::WriteBom);
    return encoder.encode(text);
}

const QByteArray Utf8Mark = "\xEF\xBB\xBF";

const QByteArray ShippedFile = "; colours\r\n"
                               "[SCHEME]\r\n"
                               "FormFore=0\r\n"
                               "FormBack=15723753\r\n"
                               "DefFormFore=0\r\n"
                               "DefFormBack=15723753\r\n";

} // namespace

class TestSettings : public QObject
{
    Q_OBJECT

private slots:
    void readsValuesFromProfileText_data()
    {
        QTest::addColumn<QByteArray>("contents");
        QTest::addColumn<QByteArray>("section");
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<QByteArray>("value");

        QTest::newRow("plain") << QByteArray("[MAIN]\r\nLastIP=10.0.0.1\r\n") << QByteArray("MAIN")
                               << QByteArray("LastIP") << QByteArray("10.0.0.1");
        QTest::newRow("LF line ends") << QByteArray("[MAIN]\nLastIP=1\nLastPort=27015\n") << QByteArray("MAIN")
                                      << QByteArray("LastPort") << QByteArray("27015");
        QTest::newRow("letter case of names")
            << QByteArray("[main]\r\nlastip=x\r\n") << QByteArray("MAIN") << QByteArray("LastIP") << QByteArray("x");
        QTest::newRow("blanks around names and value")
            << QByteArray("  [ MAIN ]  \r\n\t LastIP \t=  a b  \r\n") << QByteArray("MAIN") << QByteArray("LastIP")
            << QByteArray("a b");
        QTest::newRow("double quotes dropped") << QByteArray("[S]\r\nK=\"  spaced  \"\r\n") << QByteArray("S")
                                               << QByteArray("K") << QByteArray("  spaced  ");
        QTest::newRow("single quotes dropped")
            << QByteArray("[S]\r\nK='x'\r\n") << QByteArray("S") << QByteArray("K") << QByteArray("x");
        QTest::newRow("unmatched quote kept")
            << QByteArray("[S]\r\nK=\"x'\r\n") << QByteArray("S") << QByteArray("K") << QByteArray("\"x'");
        QTest::newRow("comment line is no entry")
            << QByteArray("[S]\r\n;K=1\r\nK=2\r\n") << QByteArray("S") << QByteArray("K") << QByteArray("2");
        QTest::newRow("key of another section") << QByteArray("[MARBREL]\r\nLastIP=a\r\n[MAIN]\r\nLastPort=1\r\n")
                                                << QByteArray("MAIN") << QByteArray("LastIP") << QByteArray();
        QTest::newRow("same key in two sections") << QByteArray("[MARBREL]\r\nLastIP=a\r\n[MAIN]\r\nLastIP=b\r\n")
                                                  << QByteArray("MAIN") << QByteArray("LastIP") << QByteArray("b");
        QTest::newRow("entry before any section")
            << QByteArray("LastIP=a\r\n[MAIN]\r\n") << QByteArray("MAIN") << QByteArray("LastIP") << QByteArray();
        QTest::newRow("line without equals sign")
            << QByteArray("[S]\r\nK\r\nK=v\r\n") << QByteArray("S") << QByteArray("K") << QByteArray("v");
        QTest::newRow("equals sign inside value")
            << QByteArray("[S]\r\nK=a=b\r\n") << QByteArray("S") << QByteArray("K") << QByteArray("a=b");
        QTest::newRow("last line unterminated")
            << QByteArray("[S]\r\nK=end") << QByteArray("S") << QByteArray("K") << QByteArray("end");
        QTest::newRow("long value comes back whole") << QByteArray("[S]\r\nK=" + QByteArray(300, 'v') + "\r\n")
                                                     << QByteArray("S") << QByteArray("K") << QByteArray(300, 'v');
        QTest::newRow("binary garbage") << QByteArray("\x00\xFF[\x01\r\r\n=\n[S\x00]\n", 15) << QByteArray("S")
                                        << QByteArray("K") << QByteArray();
        QTest::newRow("empty file") << QByteArray() << QByteArray("S") << QByteArray("K") << QByteArray();
        QTest::newRow("CR-only line ends") << QByteArray("[MAIN]\rLastIP=x\rLastPort=1\r") << QByteArray("MAIN")
                                           << QByteArray("LastPort") << QByteArray("1");
        QTest::newRow("lone CR after the last line")
            << QByteArray("[MARBREL]\r\nLastTitle=My Server\r") << QByteArray("MARBREL") << QByteArray("LastTitle")
            << QByteArray("My Server");
        QTest::newRow("CR CR LF ends the line and an empty one")
            << QByteArray("[S]\r\nK=v\r\r\n") << QByteArray("S") << QByteArray("K") << QByteArray("v");
        QTest::newRow("UTF-8 byte-order mark")
            << Utf8Mark + "[SCHEME]\r\nFormBack=15723753\r\n"
            << QByteArray("SCHEME") << QByteArray("FormBack") << QByteArray("15723753");
        QTest::newRow("UTF-8 text behind its mark")
            << Utf8Mark + "[MAIN]\r\nLastTitle=M\xC3\xA4rz\r\n"
            << QByteArray("MAIN") << QByteArray("LastTitle") << QByteArray("M\xE4rz");
        QTest::newRow("no mark: the bytes as they are") << QByteArray("[S]\r\nK=M\xC3\xA4rz\r\n") << QByteArray("S")
                                                        << QByteArray("K") << QByteArray("M\xC3\xA4rz");
        QTest::newRow("UTF-16, little end first") << Utf16(u"[MAIN]\r\nLastIP=10.0.0.1\r\n"_qs) << QByteArray("MAIN")
                                                  << QByteArray("LastIP") << QByteArray("10.0.0.1");
        QTest::newRow("UTF-16, big end first")
            << Utf16(u"[MAIN]\r\nLastTitle=M\u00e4rz \u20ac\r\n"_qs, QStringConverter::Utf16BE) << QByteArray("MAIN")
            << QByteArray("LastTitle") << QByteArray("M\xE4rz \x80");
    }
    void readsValuesFromProfileText()
    {
        QFETCH(QByteArray, contents);
        QFETCH(QByteArray, section);
        QFETCH(QByteArray, key);
        QFETCH(QByteArray, value);
        QCOMPARE(FindProfileValue(contents, section, key), value);
    }

    void writesOnlyTheEntryItChanges_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QByteArray>("section");
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<QByteArray>("after");

        QTest::newRow("new file") << QByteArray() << QByteArray("MAIN") << QByteArray("LastIP") << QByteArray("1.2.3.4")
                                  << QByteArray("[MAIN]\r\nLastIP=1.2.3.4\r\n");
        QTest::newRow("new section at the end")
            << ShippedFile << QByteArray("MARBREL") << QByteArray("Path") << QByteArray("/srv/www/")
            << QByteArray(ShippedFile + "[MARBREL]\r\nPath=/srv/www/\r\n");
        QTest::newRow("new section after an unterminated line")
            << QByteArray("[S]\nK=1") << QByteArray("T") << QByteArray("K") << QByteArray("2")
            << QByteArray("[S]\nK=1\r\n[T]\r\nK=2\r\n");
        QTest::newRow("new key after the last entry of its section")
            << QByteArray("[A]\r\nx=1\r\n\r\n; note\r\n[B]\nk=2\n") << QByteArray("a") << QByteArray("y")
            << QByteArray("3") << QByteArray("[A]\r\nx=1\r\ny=3\r\n\r\n; note\r\n[B]\nk=2\n");
        QTest::newRow("new key in an empty section") << QByteArray("[A]\n[B]\n") << QByteArray("A") << QByteArray("k")
                                                     << QByteArray("v") << QByteArray("[A]\nk=v\r\n[B]\n");
        QTest::newRow("new key after an unterminated last entry")
            << QByteArray("[A]\nx=1") << QByteArray("A") << QByteArray("y") << QByteArray("2")
            << QByteArray("[A]\nx=1\r\ny=2\r\n");
        QTest::newRow("existing key replaced, LF file kept")
            << QByteArray("[MAIN]\nLastIP=old\nLastPort=1\n[X]\nLastIP=keep\n") << QByteArray("MAIN")
            << QByteArray("lastip") << QByteArray("new")
            << QByteArray("[MAIN]\nlastip=new\r\nLastPort=1\n[X]\nLastIP=keep\n");
        QTest::newRow("value with outer blanks is quoted") << QByteArray() << QByteArray("S") << QByteArray("K")
                                                           << QByteArray(" x ") << QByteArray("[S]\r\nK=\" x \"\r\n");
        QTest::newRow("line break inside a value becomes a space")
            << QByteArray() << QByteArray("S") << QByteArray("K") << QByteArray("a\r\n[MAIN]\nb")
            << QByteArray("[S]\r\nK=a  [MAIN] b\r\n");
        QTest::newRow("empty value") << QByteArray("[S]\r\nK=1\r\n") << QByteArray("S") << QByteArray("K")
                                     << QByteArray() << QByteArray("[S]\r\nK=\r\n");
        QTest::newRow("new section after a lone CR at the end")
            << QByteArray("[MARBREL]\r\nLastTitle=My Server\r") << QByteArray("MAIN") << QByteArray("LastIP")
            << QByteArray("x") << QByteArray("[MARBREL]\r\nLastTitle=My Server\r[MAIN]\r\nLastIP=x\r\n");
        QTest::newRow("CR-only file keeps its line ends")
            << QByteArray("[A]\rx=1\r[B]\ry=2\r") << QByteArray("A") << QByteArray("z") << QByteArray("3")
            << QByteArray("[A]\rx=1\rz=3\r\n[B]\ry=2\r");
        QTest::newRow("key replaced in a CR-only file")
            << QByteArray("[A]\rx=1\ry=2\r") << QByteArray("A") << QByteArray("x") << QByteArray("3")
            << QByteArray("[A]\rx=3\r\ny=2\r");
        QTest::newRow("UTF-8 mark kept, its section found")
            << Utf8Mark + "[SCHEME]\r\nFormBack=1\r\n"
            << QByteArray("SCHEME") << QByteArray("FormBack") << QByteArray("2")
            << Utf8Mark + "[SCHEME]\r\nFormBack=2\r\n";
        QTest::newRow("UTF-8 text takes its value in UTF-8")
            << Utf8Mark + "[MAIN]\r\n"
            << QByteArray("MAIN") << QByteArray("LastTitle") << QByteArray("M\xE4rz")
            << Utf8Mark + "[MAIN]\r\nLastTitle=M\xC3\xA4rz\r\n";
        QTest::newRow("UTF-16 stays UTF-16") << Utf16(u"[MAIN]\r\nLastIP=a\r\n; \u0141\u00f3d\u017a\r\n"_qs)
                                             << QByteArray("MAIN") << QByteArray("LastIP") << QByteArray("M\xE4rz")
                                             << Utf16(u"[MAIN]\r\nLastIP=M\u00e4rz\r\n; \u0141\u00f3d\u017a\r\n"_qs);
        QTest::newRow("UTF-16 big end first stays so")
            << Utf16(u"[A]\r\n"_qs, QStringConverter::Utf16BE) << QByteArray("B") << QByteArray("k") << QByteArray("v")
            << Utf16(u"[A]\r\n[B]\r\nk=v\r\n"_qs, QStringConverter::Utf16BE);
        QTest::newRow("UTF-16 whose text opens with a second mark")
            << Utf16(u"\ufeff[A]\r\n"_qs) << QByteArray("B") << QByteArray("k") << QByteArray("v")
            << Utf16(u"\ufeff[A]\r\n[B]\r\nk=v\r\n"_qs);
        QTest::newRow("UTF-16 with a fault is not rewritten")
            << QByteArray("\xFF\xFE[\0A\0]\0\r\0\n\0\x00\xD8x", 15) << QByteArray("A") << QByteArray("k")
            << QByteArray("v") << QByteArray("(refused)");
    }
    void writesOnlyTheEntryItChanges()
    {
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, section);
        QFETCH(QByteArray, key);
        QFETCH(QByteArray, value);
        QFETCH(QByteArray, after);
        QCOMPARE(StoreProfileValue(before, section, key, value).value_or("(refused)"), after);
    }

    void valuesRoundTripThroughTheFile_data()
    {
        QTest::addColumn<QString>("value");
        QTest::newRow("empty") << QString();
        QTest::newRow("address") << QStringLiteral("192.168.0.10");
        QTest::newRow("300 characters") << QString(300, QLatin1Char('x'));
        QTest::newRow("spaces only") << QStringLiteral("   ");
        QTest::newRow("leading and trailing blanks") << QStringLiteral("\t a b \t");
        QTest::newRow("quoted text") << QStringLiteral("\"quoted\"");
        QTest::newRow("starts with a quote") << QStringLiteral("\"half");
        QTest::newRow("ends with a quote") << QStringLiteral("it's'");
        QTest::newRow("semicolon and brackets") << QStringLiteral(";[MAIN]=x");
        QTest::newRow("button face reference") << QStringLiteral("-2147483633");
        QTest::newRow("pure blue") << QStringLiteral("16711680");
        QTest::newRow("code page letters") << QStringLiteral("C:\\Spiele\\M\u00e4rz \u00ff\u20ac\u00ae");
    }
    void valuesRoundTripThroughTheFile()
    {
        QFETCH(QString, value);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("rcon.ini"));
        WriteBytes(file, ShippedFile);
        WriteSetting(QStringLiteral("MAIN"), QStringLiteral("LastIP"), value, file);
        QCOMPARE(ReadSetting(QStringLiteral("MAIN"), QStringLiteral("LastIP"), file), value);
        WriteSetting(QStringLiteral("MAIN"), QStringLiteral("LastIP"), value, file);
        QCOMPARE(ReadSetting(QStringLiteral("MAIN"), QStringLiteral("LastIP"), file), value);
        QCOMPARE(ReadSetting(QStringLiteral("SCHEME"), QStringLiteral("DefFormBack"), file),
                 QStringLiteral("15723753"));
    }

    void missingFileReadsEmptyAndFirstWriteCreatesIt()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("rcon.ini"));
        QCOMPARE(ReadSetting(QStringLiteral("MAIN"), QStringLiteral("LastIP"), file), QString());
        WriteSetting(QStringLiteral("MARBREL"), QStringLiteral("LastPoll"), QStringLiteral("10"), file);
        QCOMPARE(ReadBytes(file), QByteArray("[MARBREL]\r\nLastPoll=10\r\n"));
        QVERIFY(!QFile::exists(file + QStringLiteral(".lock")));
    }

    // Files as people and their editors leave them: what the console's read gives, and what a
    // write of the other program's section does. The write never changes the value read before.
    void damagedFilesGiveWhatTheyHold_data()
    {
        QTest::addColumn<QByteArray>("contents");
        QTest::addColumn<QString>("lastIP");
        QTest::addColumn<bool>("writable");
        QByteArray garbage(4096, '\0');
        for (int i = 0; i < garbage.size(); ++i)
            garbage[i] = static_cast<char>((i * 7919) % 251);
        QTest::newRow("binary garbage") << garbage << "" << true;
        QByteArray big = "[MAIN]\r\n";
        while (big.size() < 10 * 1024 * 1024)
            big += "Padding=" + QByteArray(120, 'p') + "\r\n";
        big += "LastIP=found\r\n";
        QTest::newRow("10 MB") << big << "found" << true;
        QTest::newRow("no equals signs") << QByteArray("[MAIN]\r\nLastIP\r\nLastPort\r\n") << "" << true;
        QTest::newRow("only CR line ends") << QByteArray("[MAIN]\rLastIP=x\r") << "x" << true;
        QTest::newRow("lone CR after the last line")
            << QByteArray("[MAIN]\r\nLastIP=My Server\r") << "My Server" << true;
        QTest::newRow("UTF-8 byte-order mark") << Utf8Mark + "[MAIN]\r\nLastIP=x\r\n"
                                               << "x" << true;
        QTest::newRow("UTF-16") << Utf16(u"[MAIN]\r\nLastIP=M\u00e4rz\r\n"_qs) << "M\u00e4rz" << true;
        QTest::newRow("UTF-16 cut in the middle of a character")
            << Utf16(u"[MAIN]\r\nLastIP=x\r\n"_qs).chopped(1) << "x" << false;
    }
    void damagedFilesGiveWhatTheyHold()
    {
        QFETCH(QByteArray, contents);
        QFETCH(QString, lastIP);
        QFETCH(bool, writable);
        QTemporaryDir dir;
        const QString file = dir.filePath("rcon.ini");
        WriteBytes(file, contents);
        QCOMPARE(ReadSetting("MAIN", "LastIP", file), lastIP);

        const auto failure = WriteSetting("MARBREL", "LastIP", "y", file);
        QCOMPARE(failure.has_value(), !writable);
        QCOMPARE(ReadSetting("MARBREL", "LastIP", file), writable ? QStringLiteral("y") : QString());
        QCOMPARE(ReadSetting("MAIN", "LastIP", file), lastIP);
        QVERIFY(ReadBytes(file).startsWith(contents));
    }

    // Past 64 MB a file is no settings file, whether its size says so or it only turns out so in
    // the reading (a device that never ends): it reads as empty and is never rewritten.
    void aFileTooLargeToBeTheSettingsIsNeitherReadNorRewritten_data()
    {
        QTest::addColumn<QString>("arrangement");
        QTest::newRow("64 MB and a byte") << "large";
        QTest::newRow("a device that never ends") << "device";
    }
    void aFileTooLargeToBeTheSettingsIsNeitherReadNorRewritten()
    {
        QFETCH(QString, arrangement);
        QTemporaryDir dir;
        const QString file = dir.filePath("rcon.ini");
        if (arrangement == "large") {
            WriteBytes(file, "[MAIN]\r\nLastIP=x\r\n");
            QVERIFY(QFile::resize(file, 64 * 1024 * 1024 + 1)); // sparse: no disk is filled
        } else {
            if (!QFile::exists("/dev/zero"))
                QSKIP("no /dev/zero here");
            QVERIFY(QFile::link("/dev/zero", file));
        }

        QCOMPARE(ReadSetting("MAIN", "LastIP", file), QString());
        const auto failure = WriteSetting("MAIN", "LastIP", "y", file);
        QVERIFY(failure);
        QVERIFY2(failure->contains("larger than 64 MB"), qPrintable(*failure));
        if (arrangement == "large") {
            QCOMPARE(QFileInfo(file).size(), 64 * 1024 * 1024 + 1);
            QVERIFY(ReadBytes(file).startsWith("[MAIN]\r\nLastIP=x\r\n"));
        } else {
            QCOMPARE(QFileInfo(file).symLinkTarget(), QStringLiteral("/dev/zero"));
        }
    }

    // Each row arranges a file the writer must not or cannot change, and names what the reason
    // it gives must say.
    void aFailedWriteSaysWhyAndLeavesTheFileAsItWas_data()
    {
        QTest::addColumn<QString>("arrangement");
        QTest::addColumn<QString>("reason");
        QTest::newRow("read-only file") << "read-only file"
                                        << "read-only";
        QTest::newRow("a folder in the way") << "folder"
                                             << "a folder of that name is in the way";
        QTest::newRow("read-only file system") << "read-only file system"
                                               << "";
        QTest::newRow("the user's folder cannot be made") << "no user folder"
                                                          << "cannot be made";
        QTest::newRow("lock kept by another program") << "locked"
                                                      << "lock file";
    }
    void aFailedWriteSaysWhyAndLeavesTheFileAsItWas()
    {
        QFETCH(QString, arrangement);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        const QString folder = dir.filePath("program");
        QVERIFY(QDir().mkdir(folder));
        SettingsLocation location(folder + "/rcon.ini");
        WriteBytes(location.File, ShippedFile);

        std::unique_ptr<ReadOnlyFolder> readOnly;
        QLockFile otherProgram(location.File + ".lock");
        if (arrangement == "read-only file") {
            // Renaming a new file over it would need only a writable folder, so the writer checks
            // the file itself, and its owner's choice binds root too.
            QFile::setPermissions(location.File, QFile::ReadOwner | QFile::ReadGroup);
        } else if (arrangement == "folder") {
            QFile::remove(location.File);
            QVERIFY(QDir().mkdir(location.File));
        } else if (arrangement == "read-only file system") {
            if (!RunningAsRoot())
                QFile::setPermissions(location.File, QFile::ReadOwner);
            readOnly = std::make_unique<ReadOnlyFolder>(folder);
            if (!readOnly->Active())
                QSKIP(qPrintable("no read-only folder to be had: " + readOnly->WhyNot()));
        } else if (arrangement == "no user folder") {
            WriteBytes(dir.filePath("plain-file"), "not a folder");
            QFile::setPermissions(location.File, QFile::ReadOwner);
            location = LocateSettings(folder, dir.filePath("plain-file/kestrow"));
        } else if (arrangement == "locked") {
            QVERIFY(otherProgram.lock());
        }
        const QByteArray before = ReadBytes(location.File);

        const auto failure = WriteSetting("MAIN", "LastIP", "x", location);
        QVERIFY(failure);
        QVERIFY2(failure->contains(reason), qPrintable(*failure));
        QVERIFY2(!failure->isEmpty(), "the reason is never empty");
        QCOMPARE(ReadBytes(location.File), before);
        if (arrangement == "folder")
            QVERIFY(QFileInfo(location.File).isDir());
        // Readers take no lock: the other program's write in progress never hides the file.
        if (arrangement != "folder")
            QCOMPARE(ReadSetting("SCHEME", "FormBack", location), QStringLiteral("15723753"));
    }

    // On a full disk the write fails before the rename: the old file stays whole, the temporary
    // one goes, and the reason is the system's. Rewritten in place, the room is claimed first.
    void aFullDiskLeavesTheFileWhole_data()
    {
        QTest::addColumn<int>("freePages");
        QTest::addColumn<int>("filePages"); // the file fills them to the last byte: any growth needs a new one
        QTest::addColumn<bool>("inPlace");
        QTest::newRow("no page free") << 0 << 1 << false;
        QTest::newRow("one page free, a file of five") << 1 << 5 << false;
        QTest::newRow("in place, no page free") << 0 << 1 << true;
        QTest::newRow("in place, no page free, a file of five") << 0 << 5 << true;
    }
    void aFullDiskLeavesTheFileWhole()
    {
        QFETCH(int, freePages);
        QFETCH(int, filePages);
        QFETCH(bool, inPlace);
        SmallDisk disk(256);
        if (disk.Path().isEmpty())
            QSKIP(qPrintable("no small disk to fill: " + disk.WhyNot()));
        const QString folder = disk.Path() + "/program";
        const QString file = folder + "/rcon.ini";
        QVERIFY(QDir().mkdir(folder));
        QByteArray contents = ShippedFile + "[MARBREL]\r\n";
        const QByteArray lastLine = "Padding=\r\n";
        while (contents.size() + lastLine.size() + 130 < filePages * 4096)
            contents += "Padding=" + QByteArray(120, 'p') + "\r\n";
        contents += "Padding=" + QByteArray(filePages * 4096 - contents.size() - lastLine.size(), 'p') + "\r\n";
        QCOMPARE(contents.size(), filePages * 4096);
        WriteBytes(file, contents);
        QVERIFY(disk.FillLeaving(freePages));

        if (inPlace) {
            const FolderTakingNoNewFiles refusing(folder, {file});
            QCOMPARE(refusing.Run(QCoreApplication::applicationDirPath() + "/settings-writer", {file, "MAIN", "1"}), 1);
        } else {
            const auto failure = WriteSetting("MAIN", "LastIP", QString(200, 'x'), file);
            QVERIFY(failure);
            QVERIFY2(failure->contains("No space left on device"), qPrintable(*failure));
        }
        QCOMPARE(ReadBytes(file), contents);
        QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList{"rcon.ini"});
    }

    void aRewrittenFileKeepsItsPermissions()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("rcon.ini"));
        WriteBytes(file, ShippedFile);
        const auto chosen = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;
        QFile::setPermissions(file, chosen);
        WriteSetting(QStringLiteral("MAIN"), QStringLiteral("LastIP"), QStringLiteral("x"), file);
        QCOMPARE(ReadSetting(QStringLiteral("MAIN"), QStringLiteral("LastIP"), file), QStringLiteral("x"));
        const auto mask = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                          QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
        QCOMPARE(QFileInfo(file).permissions() & mask, chosen);
    }

    void aLockLeftByAKilledProcessDoesNotBlockWrites()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("rcon.ini"));
        QProcess sleeper;
        sleeper.start(QStringLiteral("sleep"), {QStringLiteral("30")});
        QVERIFY(sleeper.waitForStarted());
        const qint64 deadPid = sleeper.processId();
        sleeper.kill();
        sleeper.waitForFinished();
        // The lock file layout QLockFile writes: pid, application name, host name.
        WriteBytes(file + QStringLiteral(".lock"),
                   QByteArray::number(deadPid) + "\nrcon\n" + QSysInfo::machineHostName().toUtf8() + '\n');

        WriteSetting(QStringLiteral("MAIN"), QStringLiteral("LastIP"), QStringLiteral("after"), file);
        QCOMPARE(ReadSetting(QStringLiteral("MAIN"), QStringLiteral("LastIP"), file), QStringLiteral("after"));
    }

    // A writer killed between linking its copy and renaming it over the file leaves the copy;
    // the next write under the lock removes it, and nothing a person named.
    void aCopyLeftByAKilledWriterIsRemovedByTheNext()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath("rcon.ini");
        WriteBytes(file, ShippedFile);
        const QDateTime aMinuteAgo = QDateTime::currentDateTime().addSecs(-60);
        const QStringList stale = {"rcon.ini.vwiDRc", "rcon.ini.nirUNB"};
        const QStringList kept = {"rcon.ini.backup", "rcon.ini.Backup",  "rcon.ini.BACKUP",
                                  "rcon.ini.orig12", "other.ini.vwiDRc", "rcon.ini.vwiDRcx"};
        for (const QString &name : stale + kept) {
            WriteBytes(dir.filePath(name), ShippedFile);
            QFile copy(dir.filePath(name));
            QVERIFY(copy.open(QIODevice::ReadWrite));
            QVERIFY(copy.setFileTime(aMinuteAgo, QFileDevice::FileModificationTime));
        }
        WriteBytes(dir.filePath("rcon.ini.YFyghF"), ShippedFile); // fresh: another writer's, on its way

        QCOMPARE(WriteSetting("MAIN", "LastIP", "x", file), std::nullopt);
        QStringList expected = kept + QStringList{"rcon.ini", "rcon.ini.YFyghF"};
        expected.sort();
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name), expected);
    }

    void twoProgramsWritingAtOnceLoseNothing()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("rcon.ini"));
        WriteBytes(file, ShippedFile);
        const QString writer = QCoreApplication::applicationDirPath() + QStringLiteral("/settings-writer");
        constexpr int Rounds = 40;

        QProcess console;
        QProcess stats;
        console.start(writer, {file, QStringLiteral("MAIN"), QString::number(Rounds)});
        stats.start(writer, {file, QStringLiteral("MARBREL"), QString::number(Rounds)});
        QVERIFY(console.waitForFinished(120000));
        QVERIFY(stats.waitForFinished(120000));
        QCOMPARE(console.exitCode(), 0);
        QCOMPARE(stats.exitCode(), 0);

        for (const QString &section : {QStringLiteral("MAIN"), QStringLiteral("MARBREL")}) {
            for (int key = 0; key < 10; ++key) {
                QCOMPARE(ReadSetting(section, QStringLiteral("Key%1").arg(key), file),
                         QStringLiteral("%1-%2-%3").arg(section).arg(Rounds - 1).arg(key));
            }
        }
        QCOMPARE(ReadSetting(QStringLiteral("SCHEME"), QStringLiteral("DefFormFore"), file), QStringLiteral("0"));
        QCOMPARE(ReadSetting(QStringLiteral("SCHEME"), QStringLiteral("DefFormBack"), file),
                 QStringLiteral("15723753"));
        QVERIFY(ReadBytes(file).startsWith(ShippedFile));
    }

    // Where the settings live follows from what the program folder allows; both programs ask the
    // same question, so they share one file.
    void settingsLiveWhereTheyCanBeWritten_data()
    {
        QTest::addColumn<QString>("arrangement");
        QTest::addColumn<bool>("inProgramFolder");
        QTest::newRow("shipped file can be written") << "writable file" << true;
        QTest::newRow("no file, folder can be written") << "no file" << true;
        QTest::newRow("shipped file read-only") << "read-only file" << false;
        QTest::newRow("a folder in the way") << "folder" << false;
        QTest::newRow("no file, read-only folder") << "read-only folder" << false;
    }
    void settingsLiveWhereTheyCanBeWritten()
    {
        QFETCH(QString, arrangement);
        QFETCH(bool, inProgramFolder);
        QTemporaryDir dir;
        const QString program = dir.filePath("program");
        const QString user = dir.filePath("config/kestrow");
        const QString shipped = program + "/rcon.ini";
        QVERIFY(QDir().mkdir(program));
        if (arrangement == "writable file" || arrangement == "read-only file")
            WriteBytes(shipped, ShippedFile);
        if (arrangement == "read-only file")
            QFile::setPermissions(shipped, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
        if (arrangement == "folder")
            QVERIFY(QDir().mkdir(shipped));
        std::unique_ptr<ReadOnlyFolder> readOnly;
        if (arrangement == "read-only folder") {
            readOnly = std::make_unique<ReadOnlyFolder>(program);
            if (!readOnly->Active())
                QSKIP(qPrintable("no read-only folder to be had: " + readOnly->WhyNot()));
        }

        const SettingsLocation location = LocateSettings(program, user);
        QCOMPARE(location.File, inProgramFolder ? shipped : user + "/rcon.ini");
        QCOMPARE(location.Shipped, inProgramFolder ? QString() : shipped);
    }

    void theUsersFileStartsAsACopyOfTheShippedOne()
    {
        QTemporaryDir dir;
        const QString program = dir.filePath("program");
        const QString shipped = program + "/rcon.ini";
        QVERIFY(QDir().mkdir(program));
        WriteBytes(shipped, ShippedFile);
        QFile::setPermissions(shipped, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
        const SettingsLocation location = LocateSettings(program, dir.filePath("config/kestrow"));
        QVERIFY(!QFile::exists(location.File));

        // Until the user's file exists, the shipped one answers.
        QCOMPARE(ReadSetting("SCHEME", "DefFormBack", location), QStringLiteral("15723753"));
        QCOMPARE(WriteSetting("MAIN", "LastIP", "10.0.0.1", location), std::nullopt);
        QCOMPARE(ReadBytes(location.File), ShippedFile + "[MAIN]\r\nLastIP=10.0.0.1\r\n");
        QCOMPARE(WriteSetting("MARBREL", "LastPoll", "5", location), std::nullopt);
        QCOMPARE(ReadSetting("MAIN", "LastIP", location), QStringLiteral("10.0.0.1"));
        QCOMPARE(ReadSetting("MARBREL", "LastPoll", location), QStringLiteral("5"));
        QCOMPARE(ReadSetting("SCHEME", "DefFormBack", location), QStringLiteral("15723753"));

        QCOMPARE(ReadBytes(shipped), ShippedFile);
        QCOMPARE(QDir(program).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList{"rcon.ini"});
    }

    // A settings file that may be written in a folder that takes no new files: the new content
    // cannot go beside it and be renamed, so it is written in place, under a lock kept where the
    // writer can make it.
    void aFileInAFolderThatTakesNoNewFilesIsRewrittenInPlace()
    {
        QTemporaryDir dir;
        const QString folder = dir.filePath("program");
        const QString file = folder + "/rcon.ini";
        QVERIFY(QDir().mkdir(folder));
        WriteBytes(file, ShippedFile);
        {
            const FolderTakingNoNewFiles refusing(folder, {file});
            QCOMPARE(refusing.Run(QCoreApplication::applicationDirPath() + "/settings-writer", {file, "MARBREL", "3"}),
                     0);
        }
        const QByteArray after = ReadBytes(file);
        QVERIFY(after.startsWith(ShippedFile));
        for (int key = 0; key < 10; ++key)
            QCOMPARE(FindProfileValue(after, "MARBREL", "Key" + QByteArray::number(key)),
                     "MARBREL-2-" + QByteArray::number(key));
        QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList{"rcon.ini"});
    }

    void theProgramFolderIsTheExecutablesOwn()
    {
        QCOMPARE(ProgramFolder(), QFileInfo(QCoreApplication::applicationFilePath()).canonicalPath());
        QCOMPARE(SettingsPath().File, ProgramFolder() + "/rcon.ini"); // a build folder can be written
    }
};

QTEST_GUILESS_MAIN(TestSettings)
#include "test_settings.moc"
