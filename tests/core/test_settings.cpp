#include "fileplatform.h"
#include "filesave.h"
#include "fixtures.h"
#include "programfolder.h"
#include "refusals.h"
#include "settings.h"
#include "specialfiles.h"

#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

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

// The file's access list as getfacl gives it, its header (the file's name) left out; empty where
// there is no getfacl, with why in whyNot.
QString AccessList(const QString &path, QString *whyNot = nullptr)
{
    QProcess getfacl;
    getfacl.start(QStringLiteral("getfacl"), {QStringLiteral("--omit-header"), QStringLiteral("--"), path});
    if (!getfacl.waitForFinished() || getfacl.exitCode() != 0) {
        if (whyNot)
            *whyNot = QStringLiteral("getfacl does not run here (Debian's acl package has it)");
        return {};
    }
    return QString::fromLocal8Bit(getfacl.readAllStandardOutput());
}

// Runs setfacl with the arguments; why not, where it fails (no such program, no access lists on
// this file system).
std::optional<QString> SetAccessList(const QStringList &arguments)
{
    QProcess setfacl;
    setfacl.start(QStringLiteral("setfacl"), arguments);
    if (!setfacl.waitForFinished())
        return QStringLiteral("setfacl does not run here (Debian's acl package has it)");
    if (setfacl.exitCode() != 0)
        return QStringLiteral("setfacl: ") + QString::fromLocal8Bit(setfacl.readAllStandardError()).trimmed();
    return std::nullopt;
}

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
            << QByteArray("[S]\nK=1\n[T]\nK=2\n");
        QTest::newRow("new key after the last entry of its section")
            << QByteArray("[A]\r\nx=1\r\n\r\n; note\r\n[B]\nk=2\n") << QByteArray("a") << QByteArray("y")
            << QByteArray("3") << QByteArray("[A]\r\nx=1\r\ny=3\r\n\r\n; note\r\n[B]\nk=2\n");
        QTest::newRow("new key in an empty section") << QByteArray("[A]\n[B]\n") << QByteArray("A") << QByteArray("k")
                                                     << QByteArray("v") << QByteArray("[A]\nk=v\n[B]\n");
        QTest::newRow("new key after an unterminated last entry")
            << QByteArray("[A]\nx=1") << QByteArray("A") << QByteArray("y") << QByteArray("2")
            << QByteArray("[A]\nx=1\ny=2\n");
        QTest::newRow("existing key replaced, LF file kept")
            << QByteArray("[MAIN]\nLastIP=old\nLastPort=1\n[X]\nLastIP=keep\n") << QByteArray("MAIN")
            << QByteArray("lastip") << QByteArray("new")
            << QByteArray("[MAIN]\nlastip=new\nLastPort=1\n[X]\nLastIP=keep\n");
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
            << QByteArray("[A]\rx=1\rz=3\r[B]\ry=2\r");
        QTest::newRow("key replaced in a CR-only file")
            << QByteArray("[A]\rx=1\ry=2\r") << QByteArray("A") << QByteArray("x") << QByteArray("3")
            << QByteArray("[A]\rx=3\ry=2\r");
        QTest::newRow("new section in a CR-only file") << QByteArray("[A]\rx=1\r") << QByteArray("B") << QByteArray("y")
                                                       << QByteArray("2") << QByteArray("[A]\rx=1\r[B]\ry=2\r");
        QTest::newRow("the first line's end counts in a mixed file")
            << QByteArray("[A]\nx=1\r\n") << QByteArray("A") << QByteArray("y") << QByteArray("2")
            << QByteArray("[A]\nx=1\r\ny=2\n");
        QTest::newRow("a CR-only line added before an LF line keeps that line")
            << QByteArray("[A]\rx=1\r\n\n[B]\r") << QByteArray("A") << QByteArray("y") << QByteArray("2")
            << QByteArray("[A]\rx=1\r\ny=2\r\n\n[B]\r");
        QTest::newRow("an unterminated last entry replaced stays unterminated")
            << QByteArray("[A]\r\nx=1") << QByteArray("A") << QByteArray("x") << QByteArray("2")
            << QByteArray("[A]\r\nx=2");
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

    // A window's close writes all its keys at once: each lands as one write of them would, and
    // when the file refuses the write, none does.
    void severalValuesGoInOneWrite()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath("rcon.ini");
        WriteBytes(file, ShippedFile);
        const quint64 before = FileNumber(file);
        QCOMPARE(
            WriteSettings(
                {{"MAIN", "LastIP", "10.0.0.1"}, {"SCHEME", "FormBack", "255"}, {"MAIN", "LastPort", "27015"}}, file),
            std::nullopt);
        QCOMPARE(FileBytes(file),
                 QByteArray("; colours\r\n[SCHEME]\r\nFormFore=0\r\nFormBack=255\r\nDefFormFore=0\r\n"
                            "DefFormBack=15723753\r\n[MAIN]\r\nLastIP=10.0.0.1\r\nLastPort=27015\r\n"));
        QVERIFY(FileNumber(file) != before); // replaced in one step

        const QByteArray utf16 = Utf16(u"[MAIN]\r\nLastIP=x\r\n"_qs).chopped(1);
        WriteBytes(file, utf16);
        QVERIFY(WriteSettings({{"MARBREL", "LastPoll", "5"}, {"MAIN", "LastIP", "y"}}, file));
        QCOMPARE(FileBytes(file), utf16);
    }

    void missingFileReadsEmptyAndFirstWriteCreatesIt()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("rcon.ini"));
        QCOMPARE(ReadSetting(QStringLiteral("MAIN"), QStringLiteral("LastIP"), file), QString());
        WriteSetting(QStringLiteral("MARBREL"), QStringLiteral("LastPoll"), QStringLiteral("10"), file);
        QCOMPARE(FileBytes(file), QByteArray("[MARBREL]\r\nLastPoll=10\r\n"));
        // The lock file stays for the next writer: the lock itself went with the write.
        QCOMPARE(FileBytes(file + QStringLiteral(".lock")), QByteArray());
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 (QStringList{"rcon.ini", "rcon.ini.lock"}));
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
        while (big.size() < 1024 * 1024 - 300)
            big += "Padding=" + QByteArray(120, 'p') + "\r\n";
        big += "LastIP=found\r\n";
        QTest::newRow("almost 1 MB") << big << "found" << true;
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
        QVERIFY(FileBytes(file).startsWith(contents));
    }

    // A file past 1 MB is no settings file, and what is no plain file at all (a FIFO, whose open
    // would wait for a writer for ever, a device) is none either: each reads as empty at once, is
    // told with its reason and is never rewritten.
    void whatCannotBeTheSettingsIsNeitherReadNorRewritten_data()
    {
        QTest::addColumn<QString>("arrangement");
        QTest::addColumn<QString>("reason");
        QTest::newRow("1 MB and a byte") << "large"
                                         << "larger than 1 MB";
        QTest::newRow("a device that never ends") << "device"
                                                  << "it is a device, not a plain file";
        QTest::newRow("a FIFO") << "fifo"
                                << "it is a FIFO, not a plain file";
        QTest::newRow("a socket") << "socket"
                                  << "it is a socket, not a plain file";
    }
    void whatCannotBeTheSettingsIsNeitherReadNorRewritten()
    {
        QFETCH(QString, arrangement);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        const QString file = dir.filePath("rcon.ini");
        if (arrangement == "large") {
            WriteBytes(file, "[MAIN]\r\nLastIP=x\r\n");
            QVERIFY(QFile::resize(file, 1024 * 1024 + 1)); // sparse: no disk is filled
        } else if (const auto whyNot = WhyNoFifosOrDevices()) {
            QSKIP(qPrintable(*whyNot));
        } else if (arrangement == "device") {
            if (!QFile::exists("/dev/zero"))
                QSKIP("no /dev/zero here");
            QVERIFY(QFile::link("/dev/zero", file));
        } else if (arrangement == "socket") {
            QVERIFY(MakeSocket(file));
        } else {
            QVERIFY(MakeFifo(file));
        }

        QCOMPARE(ReadSetting("MAIN", "LastIP", file), QString());
        const auto told = SettingsReadFailure(file);
        QVERIFY(told);
        QVERIFY2(told->contains(reason), qPrintable(*told));
        const auto failure = WriteSetting("MAIN", "LastIP", "y", file);
        QVERIFY(failure);
        QVERIFY2(failure->contains(reason), qPrintable(*failure));
        if (arrangement == "large") {
            QCOMPARE(QFileInfo(file).size(), 1024 * 1024 + 1);
            QVERIFY(FileBytes(file).startsWith("[MAIN]\r\nLastIP=x\r\n"));
        } else if (arrangement == "device") {
            QCOMPARE(QFileInfo(file).symLinkTarget(), QStringLiteral("/dev/zero"));
        } else {
            QVERIFY(!QFileInfo(file).isFile() && QFileInfo(file).exists());
        }
    }

    // When it is the shipped file behind a user's file not made yet that is broken, that file is
    // named, and no folder is made for a save that cannot succeed.
    void aBrokenShippedFileIsNamed_data()
    {
        QTest::addColumn<QString>("arrangement");
        QTest::addColumn<QString>("reason");
        QTest::newRow("a folder") << "folder"
                                  << "a folder of that name is in the way";
        QTest::newRow("a link in a loop") << "loop"
                                          << "Too many levels of symbolic links";
        QTest::newRow("a device") << "device"
                                  << "it is a device, not a plain file";
    }
    void aBrokenShippedFileIsNamed()
    {
        QFETCH(QString, arrangement);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        const QString program = dir.filePath("program");
        QVERIFY(QDir().mkdir(program));
        const QString shipped = program + "/rcon.ini";
        if (arrangement == "folder") {
            QVERIFY(QDir().mkdir(shipped));
        } else if (arrangement == "loop") {
            if (const auto whyNot = WhyNoSymbolicLinks())
                QSKIP(qPrintable(*whyNot));
            QVERIFY(MakeSymbolicLink(program + "/other.ini", shipped));
            QVERIFY(MakeSymbolicLink(shipped, program + "/other.ini"));
        } else if (const auto whyNot = WhyNoFifosOrDevices()) {
            QSKIP(qPrintable(*whyNot));
        } else {
            if (!QFile::exists("/dev/zero"))
                QSKIP("no /dev/zero here");
            QVERIFY(QFile::link("/dev/zero", shipped));
        }
        const QString user = dir.filePath("config/kestrow");
        const SettingsLocation location(user + "/rcon.ini", shipped);
        const auto failure = WriteSetting("MAIN", "LastIP", "x", location);
        QVERIFY(failure);
        QVERIFY2(failure->startsWith("the shipped settings file " + QDir::toNativeSeparators(shipped) +
                                     " cannot be read: " + reason),
                 qPrintable(*failure));
        QVERIFY(!QFileInfo::exists(dir.filePath("config")));
        const auto told = SettingsReadFailure(location);
        QVERIFY(told && told->contains(QDir::toNativeSeparators(shipped)));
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
                                                      << "another program kept the lock on";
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
        FileLock otherProgram(location.File + ".lock");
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
            QCOMPARE(otherProgram.TryLock(), FileLock::Result::Locked);
        }
        const QByteArray before = FileBytes(location.File);

        const auto failure = WriteSetting("MAIN", "LastIP", "x", location);
        QVERIFY(failure);
        QVERIFY2(failure->contains(reason), qPrintable(*failure));
        QVERIFY2(!failure->isEmpty(), "the reason is never empty");
        QCOMPARE(FileBytes(location.File), before);
        if (arrangement == "folder")
            QVERIFY(QFileInfo(location.File).isDir());
        // Readers take no lock: the other program's write in progress never hides the file.
        if (arrangement != "folder")
            QCOMPARE(ReadSetting("SCHEME", "FormBack", location), QStringLiteral("15723753"));
    }

    // On a full disk the write fails before the rename: the old file stays whole, the temporary
    // one goes, and the reason is the system's.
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
            // Settings are never rewritten in place: such a folder is refused before anything.
            const FolderTakingNoNewFiles refusing(folder, {file});
            if (!refusing.Active())
                QSKIP(qPrintable("no folder that takes no new files to be had: " + refusing.WhyNot()));
            QCOMPARE(refusing.Run(QCoreApplication::applicationDirPath() + "/settings-writer", {file, "MAIN", "1"}), 1);
        } else {
            const auto failure = WriteSetting("MAIN", "LastIP", QString(200, 'x'), file);
            QVERIFY(failure);
            QVERIFY2(failure->contains(DiskFullReason()), qPrintable(*failure));
        }
        QCOMPARE(FileBytes(file), contents);
        const QStringList left = inPlace ? QStringList{"rcon.ini"} : QStringList{"rcon.ini", "rcon.ini.lock"};
        QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), left);
    }

    // A save never gives anyone more than the file gave: its access list and its own attributes
    // go with it to the copy renamed over it (without the list, the copy's group bits, which hold
    // the list's mask, would be the group's own), and a list the folder passes on to new files
    // does not reach a file that had none.
    void aSaveKeepsTheAccessListAndAttributes_data()
    {
        QTest::addColumn<bool>("page");
        QTest::addColumn<QString>("fileList");   // setfacl -m on the file
        QTest::addColumn<QString>("folderList"); // setfacl -d -m on the folder, after the file is made
        QTest::newRow("settings with a named user") << false << "user:daemon:rw-"
                                                    << "";
        QTest::newRow("a page with a named user") << true << "user:daemon:rw-"
                                                  << "";
        QTest::newRow("settings with a named group, mask narrower than the group")
            << false << "group:daemon:r--,mask::r--"
            << "";
        QTest::newRow("a file without a list, in a folder that passes one on") << false << ""
                                                                               << "user:daemon:rwx";
    }
    void aSaveKeepsTheAccessListAndAttributes()
    {
        QFETCH(bool, page);
        QFETCH(QString, fileList);
        QFETCH(QString, folderList);
        QTemporaryDir dir;
        const QString file = dir.filePath("rcon.ini");
        WriteBytes(file, ShippedFile);
        QVERIFY(QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
        if (!fileList.isEmpty()) {
            if (const auto whyNot = SetAccessList({"-m", fileList, "--", file}))
                QSKIP(qPrintable("no access lists here: " + *whyNot));
        }
        if (!folderList.isEmpty()) {
            if (const auto whyNot = SetAccessList({"-d", "-m", folderList, "--", dir.path()}))
                QSKIP(qPrintable("no access lists here: " + *whyNot));
        }
        if (const auto whyNot = SetUserAttribute(file, "kestrow.origin", "admin's own"))
            QSKIP(qPrintable("no attributes of the user's own here: " + *whyNot));
        QString whyNot;
        const QString before = AccessList(file, &whyNot);
        if (before.isEmpty())
            QSKIP(qPrintable(whyNot));
        const auto permissions = QFileInfo(file).permissions();
        const quint64 number = FileNumber(file);

        const QByteArray bytes = ShippedFile + "[MAIN]\r\nLastIP=x\r\n";
        QCOMPARE(SaveWholeFile(file, bytes, page ? InPlace::Rewrite : InPlace::Refuse), std::nullopt);
        QCOMPARE(FileBytes(file), bytes);
        QVERIFY2(FileNumber(file) != number, "saved through a copy renamed over the file");
        QCOMPARE(AccessList(file), before);
        QCOMPARE(QFileInfo(file).permissions(), permissions);
        QCOMPARE(UserAttribute(file, "kestrow.origin"), QByteArray("admin's own"));
    }

    // The programs refuse to read a file past 1 MB, so no save makes one: the save is refused
    // with its reason, and the file stays as it was, still read.
    void aSaveNeverMakesAFileTooLargeToRead_data()
    {
        QTest::addColumn<qint64>("fileSize");
        QTest::addColumn<int>("valueSize");
        QTest::newRow("a file of exactly 1 MB, a key added") << qint64(1024 * 1024) << 1;
        QTest::newRow("a small file, a value of 1 MB") << qint64(0) << 1024 * 1024;
    }
    void aSaveNeverMakesAFileTooLargeToRead()
    {
        QFETCH(qint64, fileSize);
        QFETCH(int, valueSize);
        QTemporaryDir dir;
        const QString file = dir.filePath("rcon.ini");
        QByteArray contents = ShippedFile;
        if (fileSize > 0) {
            const QByteArray filler = "Filler=";
            contents += "[PAD]\r\n" + filler;
            contents += QByteArray(fileSize - contents.size() - 2, 'p') + "\r\n";
        }
        WriteBytes(file, contents);
        QCOMPARE(ReadSetting("SCHEME", "FormBack", file), QStringLiteral("15723753"));

        const auto failure = WriteSetting("MAIN", "LastIP", QString(valueSize, u'x'), file);
        QVERIFY(failure);
        QVERIFY2(failure->contains("larger than 1 MB"), qPrintable(*failure));
        QCOMPARE(FileBytes(file), contents);
        QCOMPARE(SettingsReadFailure(file), std::nullopt);
        QVERIFY2(SettingsNotSavedMessage(file, *failure).contains("settings take a few hundred bytes"),
                 qPrintable(SettingsNotSavedMessage(file, *failure)));
    }

    // While another program holds the lock, the save waits for it with the events going on (a
    // window stays drawn and answers), and goes through once the lock is let go.
    void aSaveWaitingForTheLockKeepsEventsFlowing()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath("rcon.ini");
        WriteBytes(file, ShippedFile);
        auto otherProgram = std::make_unique<FileLock>(file + ".lock");
        QCOMPARE(otherProgram->TryLock(), FileLock::Result::Locked);
        int ticks = 0;
        QTimer tick;
        connect(&tick, &QTimer::timeout, this, [&] {
            if (++ticks == 3)
                otherProgram.reset(); // the other program lets go
        });
        tick.start(20);
        QCOMPARE(WriteSetting("MAIN", "LastIP", "x", file), std::nullopt);
        QVERIFY(ticks >= 3);
        QCOMPARE(ReadSetting("MAIN", "LastIP", file), QStringLiteral("x"));
    }

    // What the message advises fits what stopped the save.
    void theMessageAdvisesWhatFitsTheReason_data()
    {
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("advice");
        QTest::addColumn<QString>("notAdvised");
        QTest::newRow("a lock held") << "another program kept the lock on /x/rcon.ini.lock for 5 seconds"
                                     << "Another program is saving to this file"
                                     << "disk is not full";
        QTest::newRow("a full disk") << "No space left on device"
                                     << "and that the disk is not full"
                                     << "Another program";
    }
    void theMessageAdvisesWhatFitsTheReason()
    {
        QFETCH(QString, reason);
        QFETCH(QString, advice);
        QFETCH(QString, notAdvised);
        const QString message = SettingsNotSavedMessage("/x/rcon.ini", reason);
        // The reason stands as a sentence of its own, its first letter a capital.
        QVERIFY2(message.contains(reason.front().toUpper() + reason.mid(1) + ".\n\n"), qPrintable(message));
        QVERIFY2(message.contains(advice), qPrintable(message));
        QVERIFY2(!message.contains(notAdvised), qPrintable(message));
    }

    void aRewrittenFileKeepsItsPermissions()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("rcon.ini"));
        WriteBytes(file, ShippedFile);
        const auto mask = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                          QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
        QVERIFY(
            QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
        // As the system keeps them: Windows keeps only whether the file may be written.
        const auto chosen = QFileInfo(file).permissions() & mask;
        WriteSetting(QStringLiteral("MAIN"), QStringLiteral("LastIP"), QStringLiteral("x"), file);
        QCOMPARE(ReadSetting(QStringLiteral("MAIN"), QStringLiteral("LastIP"), file), QStringLiteral("x"));
        QCOMPARE(QFileInfo(file).permissions() & mask, chosen);
    }

    // Lock files as older programs and killed writers leave them hold up nothing: the lock is the
    // system's, not the file's.
    void aLockFileLeftBehindHoldsUpNothing_data()
    {
        QTest::addColumn<QByteArray>("contents");
        QTest::newRow("empty, as a writer killed before it wrote its pid leaves it") << QByteArray();
        QTest::newRow("a dead program's pid, application and host")
            << QByteArray("999999\nrcon\n" + QSysInfo::machineHostName().toUtf8() + '\n');
    }
    void aLockFileLeftBehindHoldsUpNothing()
    {
        QFETCH(QByteArray, contents);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("rcon.ini"));
        WriteBytes(file + QStringLiteral(".lock"), contents);
        QCOMPARE(WriteSetting(QStringLiteral("MAIN"), QStringLiteral("LastIP"), QStringLiteral("after"), file),
                 std::nullopt);
        QCOMPARE(ReadSetting(QStringLiteral("MAIN"), QStringLiteral("LastIP"), file), QStringLiteral("after"));
    }

    // Writers killed at random moments, again and again: after every kill the file is whole (the
    // shipped keys there, each of the writer's keys with a value of one of its rounds, one section
    // of it), and the next save is held up by nothing the killed writer left. What it left is only
    // its own copies, which the next save removes once they are old.
    void aKilledWriterLeavesAWholeFileAndNoLock_data()
    {
        QTest::addColumn<bool>("usersFile");
        QTest::newRow("the program folder's file") << false;
        QTest::newRow("the user's file, the shipped one behind it") << true;
    }
    void aKilledWriterLeavesAWholeFileAndNoLock()
    {
        QFETCH(bool, usersFile);
        constexpr int Kills = 30;
        QTemporaryDir dir;
        const QString program = dir.filePath("program");
        const QString user = dir.filePath("config/kestrow");
        QVERIFY(QDir().mkdir(program));
        WriteBytes(program + "/rcon.ini", ShippedFile);
        WriteBytes(program + "/portable", "");
        if (usersFile)
            QFile::setPermissions(program + "/rcon.ini", QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
        const SettingsLocation location = LocateSettings(program, user);
        QCOMPARE(location.File, usersFile ? user + "/rcon.ini" : program + "/rcon.ini");
        const QString writer = QCoreApplication::applicationDirPath() + "/settings-writer";

        QRandomGenerator random(554);
        for (int kill = 0; kill < Kills; ++kill) {
            QProcess killed;
            killed.start(writer, {program, "MAIN", "100000", user});
            QVERIFY(killed.waitForStarted());
            QTest::qWait(static_cast<int>(random.bounded(5, 80)));
            killed.kill(); // SIGKILL: nothing of the writer runs after it
            QVERIFY(killed.waitForFinished());

            const QByteArray after = FileBytes(location.File);
            QVERIFY2(after.isEmpty() || after.startsWith(ShippedFile), after.left(200).constData());
            QVERIFY(after.count("[MAIN]") <= 1);
            for (int key = 0; key < 10; ++key) {
                const QByteArray value = FindProfileValue(after, "MAIN", "Key" + QByteArray::number(key));
                QVERIFY2(value.isEmpty() ||
                             (value.startsWith("MAIN-") && value.endsWith('-' + QByteArray::number(key))),
                         value.constData());
            }
            QCOMPARE(WriteSetting("MARBREL", "After", QString::number(kill), location), std::nullopt);
            QCOMPARE(ReadSetting("MARBREL", "After", location), QString::number(kill));
        }

        const QString folder = QFileInfo(location.File).absolutePath();
        const QDateTime aMinuteAgo = QDateTime::currentDateTime().addSecs(-60);
        for (const QString &name : QDir(folder).entryList(QDir::Files | QDir::Hidden)) {
            if (name == "rcon.ini" || name == "rcon.ini.lock" || name == "portable")
                continue;
            QVERIFY2(IsOwnCopyName(name, "rcon.ini"), qPrintable(name));
            QFile copy(folder + '/' + name);
            QVERIFY(copy.open(QIODevice::ReadWrite));
            QVERIFY(copy.setFileTime(aMinuteAgo, QFileDevice::FileModificationTime));
        }
        QCOMPARE(WriteSetting("MARBREL", "After", "last", location), std::nullopt);
        QStringList left = QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
        left.removeOne("portable");
        QCOMPARE(left, (QStringList{"rcon.ini", "rcon.ini.lock"}));
    }

    // Only the copies this program makes are ever removed, and only once they are old: a person's
    // files of every shape beside the settings survive every write.
    void onlyItsOwnOldCopiesAreRemoved()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath("rcon.ini");
        WriteBytes(file, ShippedFile);
        const QDateTime aMinuteAgo = QDateTime::currentDateTime().addSecs(-60);
        // Names Qt gave the copies of earlier versions, and ours.
        const QStringList stale = {".rcon.ini.kestrow-vwiDRc", ".rcon.ini.kestrow-HLOKCT", ".rcon.ini.kestrow-Bdjtel",
                                   ".rcon.ini.kestrow-aZbYcX"};
        const QStringList persons = {"rcon.ini.BackUp", "rcon.ini.MyCopy", "rcon.ini.OldIni", "rcon.ini.SaveMe",
                                     "rcon.ini.keepMe", "rcon.ini.myBack", "rcon.ini.OrigCf", "rcon.ini.aBcDeF",
                                     "rcon.ini.zzzzzZ", "rcon.ini.vwiDRc", "rcon.ini.HLOKCT", "rcon.ini.backed",
                                     "rcon.ini~", ".rcon.ini.swp", "rcon.ini.kestrow-abcdef", ".rcon.ini.kestrow-abcde",
                                     ".rcon.ini.kestrow-abcdefg", ".other.ini.kestrow-abcdef",
                                     ".rcon.ini.kestrow-abcdef.txt",
                                     // The copies' shape, but not the letters Qt fills it with.
                                     ".rcon.ini.kestrow-a1B2c3", ".rcon.ini.kestrow-ab de1", ".rcon.ini.kestrow-ab_def",
                                     QStringLiteral(u".rcon.ini.kestrow-\u00E4bcdef"), "copy of rcon.ini"};
        for (const QString &name : stale + persons) {
            WriteBytes(dir.filePath(name), ShippedFile);
            QFile copy(dir.filePath(name));
            QVERIFY(copy.open(QIODevice::ReadWrite));
            QVERIFY(copy.setFileTime(aMinuteAgo, QFileDevice::FileModificationTime));
        }
        QVERIFY(QDir().mkdir(dir.filePath(".rcon.ini.kestrow-folder")));   // a folder of the copies' shape
        WriteBytes(dir.filePath(".rcon.ini.kestrow-YFyghF"), ShippedFile); // fresh: another writer's, on its way

        QCOMPARE(WriteSetting("MAIN", "LastIP", "x", file), std::nullopt);
        QStringList expected =
            persons + QStringList{"rcon.ini", "rcon.ini.lock", ".rcon.ini.kestrow-YFyghF", ".rcon.ini.kestrow-folder"};
        expected.sort();
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name),
                 expected);
        for (const QString &name : persons)
            QCOMPARE(FileBytes(dir.filePath(name)), ShippedFile);
    }

    // Root's first save of a user's settings, under root's tight umask, makes the folder, the file
    // and the lock file the user's: the user's own next save goes through. A link another user
    // made is not followed by root, neither at the file nor at the lock.
    void rootsSaveInAUsersFolderLeavesItTheUsers_data()
    {
        QTest::addColumn<QString>("planted");
        QTest::newRow("nothing planted") << QString();
        QTest::newRow("a link at the file") << QStringLiteral("rcon.ini");
        QTest::newRow("a link at the lock file") << QStringLiteral("rcon.ini.lock");
    }
    void rootsSaveInAUsersFolderLeavesItTheUsers()
    {
        QFETCH(QString, planted);
        if (!RunningAsRoot())
            QSKIP("only root saves in another user's folder");
        QTemporaryDir dir;
        const QString config = dir.filePath("config");
        QVERIFY(QDir().mkdir(config));
        QVERIFY(QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                      QFile::ReadOther | QFile::ExeOther));
        QVERIFY(GiveToNobody(config));
        const QString kestrow = config + "/kestrow";
        const SettingsLocation location(kestrow + "/rcon.ini");
        const QString target = dir.filePath("roots-own");
        WriteBytes(target, "root's\n");
        if (!planted.isEmpty()) {
            QVERIFY(QDir().mkdir(kestrow));
            QVERIFY(GiveToNobody(kestrow));
            QVERIFY(MakeSymbolicLink(target, kestrow + '/' + planted));
            QVERIFY(GiveToNobody(kestrow + '/' + planted)); // the link is the user's
        }
        std::optional<QString> failure;
        {
            const TightUmask roots;
            failure = WriteSetting("MAIN", "LastIP", "10.0.0.1", location);
        }
        QCOMPARE(FileBytes(target), QByteArray("root's\n"));
        if (!planted.isEmpty()) {
            QVERIFY(failure);
            QVERIFY2(failure->contains(planted == "rcon.ini" ? "another user made" : "symbolic links"),
                     qPrintable(*failure));
            return;
        }
        QCOMPARE(failure, std::nullopt);
        for (const QString &made : {kestrow, kestrow + "/rcon.ini", kestrow + "/rcon.ini.lock"})
            QCOMPARE(QFileInfo(made).ownerId(), QFileInfo(config).ownerId());
        QProcess user;
        StartAsNobody(user, QCoreApplication::applicationDirPath() + "/settings-writer",
                      {location.File, "MARBREL", "1"});
        QVERIFY(user.waitForFinished());
        QCOMPARE(user.exitCode(), 0);
        QCOMPARE(ReadSetting("MARBREL", "Key0", location), QStringLiteral("MARBREL-0-0"));
        QCOMPARE(ReadSetting("MAIN", "LastIP", location), QStringLiteral("10.0.0.1"));
    }

    // A user's rcon.ini that links to a file not made yet: the shipped file answers until the first
    // save makes the file where the link leads, started from the shipped one.
    void aLinkToAFileNotMadeYetStartsIt()
    {
        QTemporaryDir dir;
        const QString shipped = dir.filePath("rcon.ini.shipped");
        WriteBytes(shipped, ShippedFile);
        const QString link = dir.filePath("rcon.ini");
        if (const auto whyNot = WhyNoSymbolicLinks())
            QSKIP(qPrintable(*whyNot));
        QVERIFY(MakeSymbolicLink(dir.filePath("elsewhere.ini"), link));
        const SettingsLocation location(link, shipped);
        QCOMPARE(ReadSetting("SCHEME", "DefFormBack", location), QStringLiteral("15723753"));
        QCOMPARE(SettingsReadFailure(location), std::nullopt);
        QCOMPARE(WriteSetting("MAIN", "LastIP", "x", location), std::nullopt);
        QVERIFY(QFileInfo(link).isSymLink());
        QCOMPARE(FileBytes(dir.filePath("elsewhere.ini")), ShippedFile + "[MAIN]\r\nLastIP=x\r\n");
    }

    // Root saving a user's settings leaves them the user's, with their permissions.
    void rootsSaveKeepsTheOwnerAndMode()
    {
        if (!RunningAsRoot())
            QSKIP("only root can save a file another user owns");
        QTemporaryDir dir;
        const QString file = dir.filePath("rcon.ini");
        WriteBytes(file, ShippedFile);
        QVERIFY(GiveToNobody(file));
        QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
        const QFileInfo before(file);
        QCOMPARE(WriteSetting("MAIN", "LastIP", "x", file), std::nullopt);
        const QFileInfo after(file);
        QCOMPARE(ReadSetting("MAIN", "LastIP", file), QStringLiteral("x"));
        QCOMPARE(after.ownerId(), before.ownerId());
        QCOMPARE(after.groupId(), before.groupId());
        QCOMPARE(after.permissions(), before.permissions());
    }

    // Every writer of one file takes the one lock beside it, whoever it runs as: root's writer and
    // another user's, working out no lock files of their own, lose none of each other's keys.
    void twoProgramsWritingAtOnceLoseNothing_data()
    {
        QTest::addColumn<bool>("otherUser");
        QTest::addColumn<bool>("byALink");
        QTest::newRow("both as this user") << false << false;
        QTest::newRow("one by a link to the file") << false << true;
        QTest::newRow("root and another user") << true << false;
    }
    void twoProgramsWritingAtOnceLoseNothing()
    {
        QFETCH(bool, otherUser);
        QFETCH(bool, byALink);
        if (otherUser && !RunningAsRoot())
            QSKIP("only root can run a writer as another user");
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("rcon.ini"));
        WriteBytes(file, ShippedFile);
        const QString writer = QCoreApplication::applicationDirPath() + QStringLiteral("/settings-writer");
        constexpr int Rounds = 40;
        if (otherUser) {
            // A folder and a file both may change, as a shared program folder of a portable copy.
            const auto everyone = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                                  QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther |
                                  QFile::ExeOther;
            QVERIFY(QFile::setPermissions(dir.path(), everyone));
            QVERIFY(QFile::setPermissions(file, everyone & ~(QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther)));
        }

        QProcess console;
        QProcess stats;
        // A portable copy whose rcon.ini links to the user's own file: one file, two paths.
        const QString consoleFile = byALink ? dir.filePath(QStringLiteral("link.ini")) : file;
        if (byALink) {
            if (const auto whyNot = WhyNoSymbolicLinks())
                QSKIP(qPrintable(*whyNot));
            QVERIFY(MakeSymbolicLink(file, consoleFile));
        }
        console.start(writer, {consoleFile, QStringLiteral("MAIN"), QString::number(Rounds)});
        if (otherUser)
            StartAsNobody(stats, writer, {file, QStringLiteral("MARBREL"), QString::number(Rounds)});
        else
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
        QVERIFY(FileBytes(file).startsWith(ShippedFile));
    }

    // Where the settings live: beside the programs only in a portable folder (the zip, the build
    // tree) that can be saved in; in every installed folder (.deb, MSI, make install) the user's,
    // whoever runs the programs and whatever the folder allows, and a write leaves the program
    // folder as installed. Both programs ask the same question, so they share one file.
    void settingsLiveWhereTheRuleSays_data()
    {
        QTest::addColumn<bool>("portable");
        QTest::addColumn<QString>("arrangement");
        QTest::addColumn<bool>("inProgramFolder");
        QTest::addColumn<QString>("said"); // what the start says, in part; empty: nothing
        QTest::newRow("zip or build tree") << true << "writable file" << true << "";
        QTest::newRow("zip, no rcon.ini yet") << true << "no file" << true << "";
        QTest::newRow("zip, its rcon.ini read-only") << true << "read-only file" << false << "cannot be saved beside";
        QTest::newRow("zip, a folder in rcon.ini's place") << true << "folder" << false << "cannot be saved beside";
        QTest::newRow("zip unpacked read-only")
            << true << "read-only folder" << false << "the folder cannot be written";
        QTest::newRow(".deb or MSI, not elevated") << false << "read-only folder" << false << "";
        QTest::newRow(".deb or MSI, as root or elevated") << false << "writable file" << false << "";
        QTest::newRow("make install into a folder of the user's") << false << "no file" << false << "";
        QTest::newRow("installed, rcon.ini read-only") << false << "read-only file" << false << "";
        QTest::newRow("installed, an earlier version's settings in it")
            << false << "earlier file" << false << "are now kept in";
        QTest::newRow("installed, an earlier version's file, the user's there")
            << false << "earlier file, user's there" << false << "";
    }
    void settingsLiveWhereTheRuleSays()
    {
        QFETCH(bool, portable);
        QFETCH(QString, arrangement);
        QFETCH(bool, inProgramFolder);
        QFETCH(QString, said);
        QTemporaryDir dir;
        const QString program = dir.filePath("program");
        const QString user = dir.filePath("config/kestrow");
        const QString shipped = program + "/rcon.ini";
        const QString own = user + "/rcon.ini";
        const QByteArray earlier = ShippedFile + "[MAIN]\r\nLastIP=10.0.0.9\r\nLastPort=27030\r\n";
        const QByteArray usersBefore = "[MAIN]\r\nLastIP=10.1.1.1\r\n";
        QVERIFY(QDir().mkdir(program));
        if (portable)
            WriteBytes(program + "/portable", "");
        if (arrangement != "no file" && arrangement != "folder")
            WriteBytes(shipped, arrangement.startsWith("earlier") ? earlier : ShippedFile);
        if (arrangement == "read-only file")
            QFile::setPermissions(shipped, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
        if (arrangement == "folder")
            QVERIFY(QDir().mkdir(shipped));
        if (arrangement == "earlier file, user's there") {
            QVERIFY(QDir().mkpath(user));
            WriteBytes(own, usersBefore);
        }
        const QStringList entries = QDir(program).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        const QByteArray shippedBefore = QFileInfo(shipped).isFile() ? FileBytes(shipped) : QByteArray();
        std::unique_ptr<ReadOnlyFolder> readOnly;
        if (arrangement == "read-only folder") {
            readOnly = std::make_unique<ReadOnlyFolder>(program);
            if (!readOnly->Active())
                QSKIP(qPrintable("no read-only folder to be had: " + readOnly->WhyNot()));
        }

        const SettingsStart start = PrepareSettings(program, user);
        QCOMPARE(start.Location.File, inProgramFolder ? shipped : own);
        QCOMPARE(start.Location.Shipped, inProgramFolder ? QString() : shipped);
        QCOMPARE(LocateSettings(program, user).File, start.Location.File);
        if (said.isEmpty())
            QVERIFY2(start.Note.isEmpty(), qPrintable(start.Note));
        else
            QVERIFY2(start.Note.contains(said) && start.Note.contains(QDir::toNativeSeparators(own)),
                     qPrintable(start.Note));
        if (arrangement == "earlier file")
            QCOMPARE(FileBytes(own), earlier); // moved whole, before anything was saved
        if (arrangement == "earlier file, user's there")
            QCOMPARE(FileBytes(own), usersBefore);
        // Said once: once saved, the next start finds the user's file there.
        if (!inProgramFolder && arrangement != "folder") {
            QCOMPARE(WriteSetting("MARBREL", "LastPoll", "4", start.Location), std::nullopt);
            QCOMPARE(PrepareSettings(program, user).Note, QString());
        }

        // The program folder stays as it was, whatever was saved.
        readOnly.reset();
        if (!inProgramFolder && !portable) {
            QCOMPARE(QDir(program).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), entries);
            if (!shippedBefore.isEmpty())
                QCOMPARE(FileBytes(shipped), shippedBefore);
        }
    }

    // With no folder of the user's to be had, an installed program saves nothing, and says why,
    // rather than write into its own folder.
    void anInstalledProgramWithoutAUsersFolderSavesNothing()
    {
        QTemporaryDir dir;
        const QString program = dir.filePath("program");
        QVERIFY(QDir().mkdir(program));
        WriteBytes(program + "/rcon.ini", ShippedFile);
        const SettingsLocation location = LocateSettings(program, QString());
        QCOMPARE(ReadSetting("SCHEME", "DefFormBack", location), QStringLiteral("15723753"));
        const auto failure = WriteSetting("MAIN", "LastIP", "10.0.0.1", location);
        QVERIFY(failure && failure->contains("no folder"));
        QCOMPARE(FileBytes(program + "/rcon.ini"), ShippedFile);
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
        QCOMPARE(FileBytes(location.File), ShippedFile + "[MAIN]\r\nLastIP=10.0.0.1\r\n");
        QCOMPARE(WriteSetting("MARBREL", "LastPoll", "5", location), std::nullopt);
        QCOMPARE(ReadSetting("MAIN", "LastIP", location), QStringLiteral("10.0.0.1"));
        QCOMPARE(ReadSetting("MARBREL", "LastPoll", location), QStringLiteral("5"));
        QCOMPARE(ReadSetting("SCHEME", "DefFormBack", location), QStringLiteral("15723753"));

        QCOMPARE(FileBytes(shipped), ShippedFile);
        QCOMPARE(QDir(program).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList{"rcon.ini"});
    }

    // A settings file that may be written, in a program folder that takes no new files: settings
    // are never rewritten in place, where a kill would leave them half old and half new, so they go
    // to the user's folder, started from that file.
    void aFolderThatTakesNoNewFilesSendsTheSettingsToTheUsersFolder()
    {
        QTemporaryDir dir;
        const QString folder = dir.filePath("program");
        const QString file = folder + "/rcon.ini";
        const QString user = dir.filePath("config");
        QVERIFY(QDir().mkdir(folder));
        QVERIFY(QDir().mkdir(user));
        QFile::setPermissions(user, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther |
                                        QFile::WriteOther | QFile::ExeOther); // whoever runs the writer may make files
        WriteBytes(file, ShippedFile);
        WriteBytes(folder + "/portable", ""); // a portable copy, but one that takes no new files
        {
            const FolderTakingNoNewFiles refusing(folder, {file});
            if (!refusing.Active())
                QSKIP(qPrintable("no folder that takes no new files to be had: " + refusing.WhyNot()));
            QCOMPARE(refusing.Run(QCoreApplication::applicationDirPath() + "/settings-writer",
                                  {folder, "MARBREL", "3", user + "/kestrow"}),
                     0);
        }
        QCOMPARE(FileBytes(file), ShippedFile);
        QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 (QStringList{"portable", "rcon.ini"}));
        const QByteArray users = FileBytes(user + "/kestrow/rcon.ini");
        QVERIFY(users.startsWith(ShippedFile));
        for (int key = 0; key < 10; ++key)
            QCOMPARE(FindProfileValue(users, "MARBREL", "Key" + QByteArray::number(key)),
                     "MARBREL-2-" + QByteArray::number(key));
    }

    void theProgramFolderIsTheExecutablesOwn()
    {
        QCOMPARE(ProgramFolder(), QFileInfo(QCoreApplication::applicationFilePath()).canonicalPath());
        // The tests' folder holds no marker: to these programs it is an installed folder. The build's
        // own program folder is portable.
        QCOMPARE(SettingsPath().File, UserSettingsFolder() + "/rcon.ini");
        QVERIFY(IsPortableFolder(qEnvironmentVariable("KESTROW_BIN_DIR")));
        QVERIFY(!IsPortableFolder(ProgramFolder()));
    }
};

QTEST_GUILESS_MAIN(TestSettings)
#include "test_settings.moc"
