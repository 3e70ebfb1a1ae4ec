/*
 * Checks how ChoosePassword picks one password from several sources, or returns a fault text in
 * its place, sometimes with a warning beside the password. The rows fix the order: the password
 * file, then the environment, then the terminal. A source that is given but empty ends the search
 * with a fault and does not pass on to the next one. A lambda plays the terminal, and password
 * files live in a temporary folder that goes away with the test.
 */
#include "passwordsource.h"
#include "platformcases.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// Where a run's password comes from, and what it says when there is none.
class TestPasswordSource : public QObject
{
    Q_OBJECT

private slots:
    void ChoosesThePassword_data();
    void ChoosesThePassword();
    void SaysWhatIsWrongWithTheFile();
};

namespace {

// Replaces the file "password" in the folder and returns its path, or an empty string when opening
// fails or not all bytes are written.
QString WriteFile(const QTemporaryDir &folder, const QByteArray &bytes)
{
    const QString path = folder.filePath("password");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return {};
    file.close();
    // Narrowed to the owner so that the checks for no warning do not depend on the umask of
    // whoever runs the test.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return path;
}

} // namespace

void TestPasswordSource::ChoosesThePassword_data()
{
    QTest::addColumn<QByteArray>("fileBytes"); // none: no --password-file
    // Kept apart from the value because a variable set to nothing is a fault, while an unset one
    // lets the terminal be asked.
    QTest::addColumn<bool>("environmentSet");
    QTest::addColumn<QString>("environment");
    QTest::addColumn<bool>("terminal");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("fault");

    // Null, not merely empty: the test tells "no file" by isNull().
    const QByteArray noFile;
    // All three sources hold something here, so the result shows that the file wins, and that its
    // second line is ignored.
    QTest::newRow("file: its first line")
        << QByteArray("from file\nsecond line\n") << true << "from env" << true << "typed"
        << "from file"
        << "";
    QTest::newRow("file: a CR LF line end") << QByteArray("secret\r\n") << false << "" << false << ""
                                            << "secret"
                                            << "";
    QTest::newRow("file: no line end") << QByteArray("secret") << false << "" << false << ""
                                       << "secret"
                                       << "";
    // The bytes c3 a4 are one character in UTF-8, so six bytes in the file, with the line feed,
    // give a password of four characters.
    QTest::newRow("file: UTF-8") << QByteArray("p\xc3\xa4ss\n") << false << "" << false << ""
                                 << QString::fromUtf8("päss") << "";
    QTest::newRow("file: blanks are the password's") << QByteArray(" two words \n") << false << "" << false << ""
                                                     << " two words "
                                                     << "";
    // The environment holds a usable password, yet the empty first line is a fault; neither it nor
    // the file's second line is taken.
    QTest::newRow("file: empty first line") << QByteArray("\nsecret\n") << true << "from env" << false << ""
                                            << ""
                                            << "the first line of the password file";
    QTest::newRow("environment") << noFile << true << "from env" << true << "typed"
                                 << "from env"
                                 << "";
    QTest::newRow("environment set and empty") << noFile << true << "" << true << "typed"
                                               << ""
                                               << "RCON_PASSWORD is set and empty";
    QTest::newRow("terminal") << noFile << false << "" << true << "typed"
                              << "typed"
                              << "";
    QTest::newRow("terminal: nothing typed") << noFile << false << "" << true << ""
                                             << ""
                                             << "no password typed";
    QTest::newRow("no terminal") << noFile << false << "" << false << ""
                                 << ""
                                 << "no terminal to ask on; set RCON_PASSWORD or give --password-file";
}

void TestPasswordSource::ChoosesThePassword()
{
    QFETCH(QByteArray, fileBytes);
    QFETCH(bool, environmentSet);
    QFETCH(QString, environment);
    QFETCH(bool, terminal);
    QFETCH(QString, typed);
    QFETCH(QString, fault);

    QTemporaryDir folder;
    PasswordSources sources;
    if (!fileBytes.isNull())
        sources.passwordFile = WriteFile(folder, fileBytes);
    if (environmentSet)
        sources.environment = environment;
    QString prompt;
    // An empty optional means there is no terminal, an empty string that nothing was typed; the
    // two lead to different faults. The prompt is noted before either answer.
    sources.ask = [&](const QString &asked) -> std::optional<QString> {
        prompt = asked;
        if (!terminal)
            return std::nullopt;
        return typed;
    };
    const PasswordChoice choice = ChoosePassword(sources, "127.0.0.1:27015");
    QTEST(choice.password, "password");
    // Every string contains the empty one, so a row that expects no fault has to check for
    // emptiness instead.
    QVERIFY2(fault.isEmpty() ? choice.fault.isEmpty() : choice.fault.contains(fault), qPrintable(choice.fault));
    QVERIFY(choice.warning.isEmpty());
    // The prompt stays empty unless the lambda was called, so it also shows whether the terminal
    // was asked.
    if (fileBytes.isNull() && !environmentSet)
        QCOMPARE(prompt, "Password for 127.0.0.1:27015: ");
    else
        QVERIFY2(prompt.isEmpty(), "asked on the terminal with a password given");
}

void TestPasswordSource::SaysWhatIsWrongWithTheFile()
{
    QTemporaryDir folder;
    PasswordSources sources;
    sources.passwordFile = folder.filePath("missing");
    const PasswordChoice missing = ChoosePassword(sources, "h:1");
    QVERIFY2(missing.fault.startsWith("cannot read the password file " + sources.passwordFile),
             qPrintable(missing.fault));

    // The missing file is already checked by now; only the part that depends on file modes is
    // skipped, with the reason given.
    if (const QString why = WhyNoFileMode(); !why.isEmpty())
        QSKIP(qPrintable(why));
    sources.passwordFile = WriteFile(folder, "secret\n");
    // The same file without a warning first, so that the later warning can come only from the
    // changed mode.
    QVERIFY(ChoosePassword(sources, "h:1").warning.isEmpty());
    // The mode goes from 0600 to 0440 and the contents stay the same.
    QFile(sources.passwordFile).setPermissions(QFileDevice::ReadOwner | QFileDevice::ReadGroup);
    const PasswordChoice choice = ChoosePassword(sources, "h:1");
    // A warning does not stop the run: the password is still read and returned.
    QCOMPARE(choice.password, "secret");
    QVERIFY2(choice.warning.contains("other users of this computer can read the password file"),
             qPrintable(choice.warning));
    QVERIFY(choice.warning.contains("chmod 600"));
}

QTEST_GUILESS_MAIN(TestPasswordSource)
#include "test_passwordsource.moc"
