#pragma once

#include "commandlist.h"
#include "freshrun.h"
#include "frmmain.h"
#include "messagerecorder.h"
#include "messages.h"
#include "replylog.h"

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QPointer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QUdpSocket>
#include <QUrl>

#include <functional>
#include <memory>

class QLineEdit;

class QPushButton;

// A program folder of its own for each test, portable: the shipped rcon.ini and the portable
// marker, and room for comms.txt.
class ScratchFolder
{
public:
    ScratchFolder();
    // Without the marker, as a package installs the programs.
    void MakeInstalled() const;
    QString Path() const { return m_dir.path(); }
    QString SettingsFile() const;
    QByteArray SettingsBytes() const;
    void WriteSettingsBytes(const QByteArray &contents) const;
    void SetScheme(const QString &key, const QString &value) const;
    QString Scheme(const QString &key) const;
    QString WriteFile(const QString &name, const QByteArray &contents) const;

private:
    QTemporaryDir m_dir;
};

// Takes every launch while it lives.
class LaunchRecorder
{
public:
    LaunchRecorder();
    ~LaunchRecorder();
    QList<QUrl> Opened;
    QList<std::pair<QString, QString>> Started; // program, working folder
    bool NothingTakesThem = false;              // as on a desktop without a mail program or an editor
};

// A server on 127.0.0.1 that records what arrives and answers only when told to. It takes no TCP:
// the TCP port of its number is held, so the console's TCP attempt is refused.
class ScriptedServer : public QObject
{
    Q_OBJECT

public:
    ScriptedServer();
    quint16 Port() const { return m_socket.localPort(); }
    QList<QByteArray> Received;
    // Replies to whoever sent the last datagram.
    void Reply(const QByteArray &datagram);
    quint16 ClientPort() const { return m_clientPort; }

private:
    QUdpSocket m_socket;
    QTcpSocket m_heldTcpPort;
    QHostAddress m_client;
    quint16 m_clientPort = 0;
};

// The console window on a program folder of its own, with its controls at hand.
class ConsoleWindow
{
public:
    explicit ConsoleWindow(CommandList commands = {});
    ~ConsoleWindow();

    frmMain &Window() { return *m_window; }
    bool IsOpen() const { return !m_window.isNull(); }
    FreshServerMemory FreshRun;
    ScratchFolder Folder;

    QLineEdit *txtIP() const;
    QLineEdit *txtPort() const;
    QLineEdit *txtPassword() const;
    QLineEdit *txtSend() const;
    ReplyLog *txtGet() const;
    // The log's text, as the user reads it.
    QString Log() const;
    QPushButton *cmdConnect() const;
    QPushButton *cmdDisconnect() const;
    QPushButton *cmdSend() const;
    QAction *Action(const char *name) const;

    // Shows the window and waits until it has the keyboard focus.
    bool ShowActive();
    // Closes the window, as the user does, and starts a new one on the same program folder.
    void Restart();
    void Fill(const QString &address, const QString &port, const QString &password);
    // Fills in the server's address and port and a password, and presses Connect.
    void ConnectTo(quint16 port, const QString &password = QStringLiteral("secret"));

private:
    QPointer<frmMain> m_window;
};

// A QVERIFY that works inside helpers returning a value.
#define CONSOLE_VERIFY(condition)                                                                                      \
    do {                                                                                                               \
        if (!QTest::qVerify(static_cast<bool>(condition), #condition, "", __FILE__, __LINE__))                         \
            return {};                                                                                                 \
    } while (false)

// The list of the worked example: a comment, mixed case, leading spaces, an empty line.
CommandList WorkedExampleCommands();
CommandList CommandsFrom(const QStringList &lines);

inline const QByteArray Prefix(4, '\xFF');
