/*
 * Supplies what the console window's tests run on: a scratch folder of settings, a recorder in
 * place of the functions that open links and start programs, a UDP server whose replies the test
 * sends by hand, and a wrapper that drives a real frmMain through its widgets. Widgets are found
 * by object name and type, so renaming one in frmMain makes its finder return null. Datagrams and
 * window activation arrive through the event loop, so a test has to let it run before it looks for
 * their effect.
 */
#include "consoletest.h"
#include "replylog.h"

#include "fixtures.h"
#include "launch.h"
#include "practiceserver.h"
#include "settings.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QNetworkDatagram>
#include <QPushButton>
#include <QtTest>

ScratchFolder::ScratchFolder()
{
    const QString settings = SettingsFile();
    QFile::copy(QStringLiteral(KESTROW_SOURCE_DIR "/data/rcon.ini"), settings);
    // QFile::copy also copies the permissions, so a read-only source tree would otherwise leave
    // settings that cannot be written.
    QFile::setPermissions(settings, QFile::ReadOwner | QFile::WriteOwner);
    QFile::copy(QStringLiteral(KESTROW_SOURCE_DIR "/data/portable"), m_dir.filePath(QStringLiteral("portable")));
}

void ScratchFolder::MakeInstalled() const
{
    QFile::remove(m_dir.filePath(QStringLiteral("portable")));
}

QString ScratchFolder::SettingsFile() const
{
    return m_dir.filePath(QStringLiteral("rcon.ini"));
}

QByteArray ScratchFolder::SettingsBytes() const
{
    return FileBytes(SettingsFile());
}

void ScratchFolder::WriteSettingsBytes(const QByteArray &contents) const
{
    WriteFile(QStringLiteral("rcon.ini"), contents);
}

void ScratchFolder::SetScheme(const QString &key, const QString &value) const
{
    WriteSetting(QStringLiteral("SCHEME"), key, value, SettingsFile());
}

QString ScratchFolder::Scheme(const QString &key) const
{
    return ReadSetting(QStringLiteral("SCHEME"), key, SettingsFile());
}

// Replaces what the file held. The path comes back whether or not the file could be opened.
QString ScratchFolder::WriteFile(const QString &name, const QByteArray &contents) const
{
    const QString path = m_dir.filePath(name);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(contents);
    return path;
}

// Both functions hold this object's address, so it must stay alive while they are set.
// NothingTakesThem is read at each call: a test can set it midway, and the attempt is recorded
// even when it is reported as failed.
LaunchRecorder::LaunchRecorder()
{
    SetUrlOpener([this](const QUrl &target) {
        Opened.append(target);
        return !NothingTakesThem;
    });
    SetProgramStarter([this](const QString &program, const QString &workingFolder) {
        Started.append({program, workingFolder});
        return !NothingTakesThem;
    });
}

// Replaces the functions that point to this object with ones that do nothing and report success,
// so a later launch neither reaches a dead recorder nor opens anything.
LaunchRecorder::~LaunchRecorder()
{
    SetUrlOpener([](const QUrl &) { return true; });
    SetProgramStarter([](const QString &, const QString &) { return true; });
}

ScriptedServer::ScriptedServer()
{
    BindUdpHoldingTcp(m_socket, m_heldTcpPort, 0);
    connect(&m_socket, &QUdpSocket::readyRead, this, [this] {
        // Reads until nothing is pending, since one readyRead can stand for several datagrams.
        while (m_socket.hasPendingDatagrams()) {
            const QNetworkDatagram datagram = m_socket.receiveDatagram();
            m_client = datagram.senderAddress();
            m_clientPort = static_cast<quint16>(datagram.senderPort());
            Received.append(datagram.data());
        }
    });
}

// Goes to the sender of the latest datagram received, so the client has to have sent something
// first.
void ScriptedServer::Reply(const QByteArray &datagram)
{
    m_socket.writeDatagram(datagram, m_client, m_clientPort);
}

// Folder has to be declared before m_window in the class, since members are built in that order
// and the window needs the path.
ConsoleWindow::ConsoleWindow(CommandList commands) : m_window(new frmMain(std::move(commands), Folder.Path())) {}

ConsoleWindow::~ConsoleWindow()
{
    // The window goes while Folder still exists, as members are destroyed after this body.
    delete m_window.data();
}

QLineEdit *ConsoleWindow::txtIP() const
{
    return m_window->findChild<QLineEdit *>(QStringLiteral("txtIP"));
}

QLineEdit *ConsoleWindow::txtPort() const
{
    return m_window->findChild<QLineEdit *>(QStringLiteral("txtPort"));
}

QLineEdit *ConsoleWindow::txtPassword() const
{
    return m_window->findChild<QLineEdit *>(QStringLiteral("txtPassword"));
}

QLineEdit *ConsoleWindow::txtSend() const
{
    return m_window->findChild<QLineEdit *>(QStringLiteral("txtSend"));
}

ReplyLog *ConsoleWindow::txtGet() const
{
    return m_window->findChild<ReplyLog *>(QStringLiteral("txtGet"));
}

QString ConsoleWindow::Log() const
{
    return txtGet()->Text();
}

QPushButton *ConsoleWindow::cmdConnect() const
{
    return m_window->findChild<QPushButton *>(QStringLiteral("cmdConnect"));
}

QPushButton *ConsoleWindow::cmdDisconnect() const
{
    return m_window->findChild<QPushButton *>(QStringLiteral("cmdDisconnect"));
}

QPushButton *ConsoleWindow::cmdSend() const
{
    return m_window->findChild<QPushButton *>(QStringLiteral("cmdSend"));
}

QAction *ConsoleWindow::Action(const char *name) const
{
    return m_window->findChild<QAction *>(QLatin1String(name));
}

// Closes the window before deleting it, so its close handling runs as at a normal exit. The new
// window uses the same folder but starts with an empty command list, and widget pointers taken
// earlier are no longer valid.
void ConsoleWindow::Restart()
{
    m_window->close();
    delete m_window.data();
    m_window = new frmMain({}, Folder.Path());
}

bool ConsoleWindow::ShowActive()
{
    m_window->show();
    m_window->activateWindow();
    // Runs the event loop until the window is active or the wait times out, so callers have to
    // check the result.
    return QTest::qWaitForWindowActive(m_window.data());
}

void ConsoleWindow::Fill(const QString &address, const QString &port, const QString &password)
{
    txtIP()->setText(address);
    txtPort()->setText(port);
    txtPassword()->setText(password);
}

// Returns once the click has been handled; the server's answer comes later, through the event
// loop.
void ConsoleWindow::ConnectTo(quint16 port, const QString &password)
{
    Fill(QStringLiteral("127.0.0.1"), QString::number(port), password);
    cmdConnect()->click();
}

CommandList CommandsFrom(const QStringList &lines)
{
    CommandList commands;
    for (const QString &line : lines)
        AddCommandEntry(commands, line);
    SortCommandList(commands);
    // Set by hand, as the list is built from the given lines.
    commands.Loaded = true;
    return commands;
}

CommandList WorkedExampleCommands()
{
    return CommandsFrom({QStringLiteral("sv_gravity"), QStringLiteral("Status"), QStringLiteral("kick"),
                         QStringLiteral("mp_timelimit"), QStringLiteral("sv_cheats")});
}
