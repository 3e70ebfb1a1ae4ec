#include "builtprogram.h"
#include "detachedprocess.h"
#include "fixtures.h"
#include "passwordstore.h"
#include "practiceserver.h"
#include "savedservers.h"
#include "userconfig.h"

#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

Q_DECLARE_METATYPE(PasswordStore::Answer)

namespace {

const QByteArray Password("saved-server-secret");

using Finished = FinishedProcess;

// A copy of the client in a folder of its own, as a portable copy (the marker beside it) or as an
// installed program (its servers in the user's folder), and where its servers' file is.
struct ClientCopy {
    QTemporaryDir folder;
    UserConfigFolder user;
    QString program;
    QString serversFile;

    explicit ClientCopy(bool portable)
    {
        program = folder.filePath("rcon-cli" KESTROW_EXE_SUFFIX);
        QFile::copy(BuiltProgram("rcon-cli" KESTROW_EXE_SUFFIX), program);
        if (portable) {
            QFile::copy(ShippedFile("portable"), folder.filePath("portable"));
            serversFile = folder.filePath("servers.ini");
        } else {
            QDir().mkpath(user.Kestrow());
            serversFile = QDir(user.Kestrow()).filePath("servers.ini");
        }
    }

    void Save(const QList<SavedServer> &servers) const
    {
        QFile file(serversFile);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(SavedServersText(servers));
    }

    // Runs it to its end, without a terminal, while this process's event loop serves the
    // practice server; the environment holds RCON_PASSWORD only when one is given.
    Finished Run(const QStringList &arguments, const QByteArray &password = {}) const
    {
        return RunToEnd(program, arguments, ClientEnvironment(password));
    }
};

SavedServer Server(const QString &name, const QString &address, const QString &port, bool remember = false)
{
    SavedServer server;
    server.Id = NewServerId();
    server.Name = name;
    server.Address = address;
    server.Port = port;
    server.RememberPassword = remember;
    return server;
}

PasswordStore::Outcome Keep(const QString &id, const QString &password)
{
    PasswordStore store;
    QSignalSpy answered(&store, &PasswordStore::Answered);
    password.isNull() ? store.Remove(id) : store.Write(id, password);
    if (!answered.wait(10000))
        return PasswordStore::Outcome::Failed;
    return answered.first().first().value<PasswordStore::Answer>().Result;
}

QString KeyringOfThisRun()
{
    return qEnvironmentVariable("KESTROW_KEYRING");
}

} // namespace

// --server NAME: a server saved in rcon or Marbrel stands for the address, in the folder the
// settings of the copy it runs from live in, with the password the keyring remembers for it.
class TestCliServers : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { qRegisterMetaType<PasswordStore::Answer>(); }

    void reachesTheServerSavedUnderTheName_data()
    {
        QTest::addColumn<bool>("portable");
        QTest::addColumn<QString>("asked");
        QTest::newRow("portable copy") << true << "Practice Server";
        QTest::newRow("user's folder") << false << "Practice Server";
        QTest::newRow("another letter case") << false << "practice SERVER";
    }
    void reachesTheServerSavedUnderTheName()
    {
        QFETCH(bool, portable);
        QFETCH(QString, asked);
        PracticeServer server({0, Password, 3, false});
        QVERIFY(server.Start());
        ClientCopy client(portable);
        client.Save({Server("Other", "127.0.0.1", "1"),
                     Server("Practice Server", "127.0.0.1", QString::number(server.Port()))});
        const Finished run = client.Run({"--server", asked, "echo by name"}, Password);
        QVERIFY(run.ran);
        QCOMPARE(run.err, QByteArray());
        QCOMPARE(run.status, 0);
        QCOMPARE(run.out, "by name \n");
    }

    // Status 2, with words that say what there is, and nothing sent anywhere.
    void refusesANameItCannotUse_data()
    {
        QTest::addColumn<QList<SavedServer>>("saved");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("said");
        QTest::newRow("unknown name") << QList{Server("Alpha", "127.0.0.1", "27015"), Server("Bravo 2", "::1", "")}
                                      << "Charlie"
                                      << R"(no server is saved as "Charlie"; the saved ones are "Alpha", "Bravo 2")";
        QTest::newRow("nothing saved") << QList<SavedServer>{} << "Alpha"
                                       << "no server is saved in ";
        QTest::newRow("two of the name") << QList{Server("alpha", "127.0.0.1", "1"), Server("ALPHA", "127.0.0.1", "2")}
                                         << "Alpha"
                                         << R"(2 servers are saved as "Alpha")";
        QTest::newRow("a port no server has")
            << QList{Server("Alpha", "127.0.0.1", "70000")} << "Alpha"
            << R"(the server saved as "Alpha" has the address "127.0.0.1" and the port "70000")";
    }
    void refusesANameItCannotUse()
    {
        QFETCH(QList<SavedServer>, saved);
        QFETCH(QString, name);
        QFETCH(QString, said);
        ClientCopy client(true);
        if (!saved.isEmpty())
            client.Save(saved);
        const Finished run = client.Run({"--server", name, "status"}, Password);
        QVERIFY(run.ran);
        QCOMPARE(run.status, 2);
        QVERIFY2(QString::fromUtf8(run.err).contains(said), run.err.constData());
        QCOMPARE(run.out, QByteArray());
    }

    // The keyring's password, read while the run waits, with nothing given; a password given for
    // the run comes before it.
    void takesThePasswordTheKeyringRemembers()
    {
        if (KeyringOfThisRun() != "private")
            QSKIP(qPrintable(qEnvironmentVariable("KESTROW_NO_KEYRING", "needs a keyring of the test's own")));
        PracticeServer server({0, Password, 3, false});
        QVERIFY(server.Start());
        ClientCopy client(false);
        const SavedServer saved = Server("Remembered", "127.0.0.1", QString::number(server.Port()), true);
        client.Save({saved});
        QCOMPARE(Keep(saved.Id, QString::fromLatin1(Password)), PasswordStore::Outcome::Done);

        const Finished run = client.Run({"--server", "Remembered", "echo from the keyring"});
        QVERIFY(run.ran);
        QCOMPARE(run.err, QByteArray());
        QCOMPARE(run.status, 0);
        QCOMPARE(run.out, "from the keyring \n");

        const Finished given = client.Run({"--server", "Remembered", "echo given"}, "a wrong one");
        QCOMPARE(given.status, 3);
        QCOMPARE(server.AcceptedCommands().size(), 1);
        QCOMPARE(Keep(saved.Id, QString()), PasswordStore::Outcome::Done);
        QVERIFY(!FileBytes(client.serversFile).contains(Password));
    }

    // Ticked, but the keyring holds none or none answers: that is said, and with no terminal to
    // ask on and no password given the run ends with status 2.
    void saysWhyTheRememberedPasswordDidNotCome()
    {
        PracticeServer server({0, Password, 3, false});
        QVERIFY(server.Start());
        ClientCopy client(true);
        client.Save({Server("Ticked", "127.0.0.1", QString::number(server.Port()), true)});
        const Finished run = client.Run({"--server", "Ticked", "status"});
        QVERIFY(run.ran);
        QCOMPARE(run.status, 2);
        const QString said = QString::fromUtf8(run.err);
        if (KeyringOfThisRun() == "none")
            QVERIFY2(said.contains(R"(the password remembered for "Ticked" did not come from the keyring: the )"
                                   "password cannot be kept: no keyring service answers"),
                     run.err.constData());
        else
            QVERIFY2(said.contains(R"(the keyring holds no password for "Ticked" yet)"), run.err.constData());
        QVERIFY2(said.contains("there is no terminal to ask on"), run.err.constData());
        QVERIFY(server.AcceptedCommands().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestCliServers)
#include "test_cliservers.moc"
