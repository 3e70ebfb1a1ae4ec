#pragma once

#include "colourscheme.h"
#include "commandlist.h"
#include "consolecontroller.h"
#include "settings.h"

#include <QMainWindow>
#include <QPointer>

class LogFindBar;
class QAction;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class ReplyLog;
class ServerKeeper;
struct SavedServer;
class frmAbout;
class frmServers;
class frmOpt;
class frmPlayers;

// One inline completion in a command box, with the commands given.
void CompleteCommand(QLineEdit *box, const CommandList &commands);

// The console window: address, port and password of one server, the command box, the reply log,
// and the menus. What it does over time is its controller's (the session, Auto-Status, the
// history, the log's text); its colours are its colour scheme's.
class frmMain : public QMainWindow
{
    Q_OBJECT

public:
    // programFolder holds the shipped rcon.ini and comms.txt and the statistics-page program.
    explicit frmMain(CommandList commands, QString programFolder = ProgramFolder(), QWidget *parent = nullptr);
    ~frmMain() override;

    // What the options window recolours; it writes nothing, the window saves it when it closes.
    ColourScheme &Scheme() { return *m_scheme; }

protected:
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void BuildResponseFrame(QWidget *client);
    void BuildControlsFrame(QWidget *client);
    void BuildMenus();
    void ConnectHandlers();
    void GiveDesignColours();
    void Load();
    void RestoreWindowSize(const SettingsLocation &file);
    // The log and its frame take what the window has beyond the design's size; the controls frame
    // keeps its size, at the bottom.
    void LayOutControls();
    QString Caption() const;
    SettingsLocation SettingsFile() const;

    void Connect();
    void ShowConnectedState();
    void Send();
    void Disconnect();
    void ShowDisconnectedState();
    void SayNoChallengeSent();
    void Exit();
    void ToggleAutoStatus();
    void EditCommandFile();
    void EditInterface();
    void StartMarbrel();
    void ShowPlayers();
    void WriteBugReport();
    void WriteSuggestion();
    void WriteToMaintainer(const QString &subject);
    void ShowAbout();
    void ShowSavedServers();
    void ShowRecentServers();
    void FillFromSavedServer(const SavedServer &server);
    void FillSavedPassword(const QString &id, const QString &password);
    void SaveLog();
    void ClearLog();
    void FindInLog();
    void SetFixedWidthLog(bool fixedWidth);

    std::optional<QString> SaveSettings(const SettingsLocation &file);

    void SetDefaultButton(QPushButton *button);
    bool HandleCommandBoxKey(QKeyEvent *event);
    bool StepThroughHistory(int keyCode);

    CommandList m_commands;
    QString m_programFolder;
    bool m_connecting = false;
    // The password as it stands since it was last taken from its box: Auto-Status polls with it.
    QString m_password;
    bool m_placed = false;
    // The server as the title names it while connected: the address as typed and the port.
    QString m_server;
    // The window's size when it was last neither maximised nor full screen: what is saved.
    QSize m_normalSize;
    bool m_fixedWidthLog = false;

    ConsoleController *m_controller = nullptr;
    ColourScheme *m_scheme = nullptr;
    QGroupBox *fraRes = nullptr;
    ReplyLog *txtGet = nullptr;
    LogFindBar *m_findBar = nullptr;
    QWidget *m_client = nullptr;
    QGroupBox *fraCon = nullptr;
    QLineEdit *txtIP = nullptr;
    QLineEdit *txtPort = nullptr;
    QLineEdit *txtPassword = nullptr;
    QLineEdit *txtSend = nullptr;
    QPushButton *cmdSend = nullptr;
    QPushButton *cmdConnect = nullptr;
    QPushButton *cmdDisconnect = nullptr;
    QList<QLabel *> m_labels;
    QLabel *m_creditLabel = nullptr;
    QPushButton *m_defaultButton = nullptr;

    QAction *mnuSave = nullptr;
    QAction *mnuExit = nullptr;
    QAction *mnuFind = nullptr;
    QAction *mnuFindNext = nullptr;
    QAction *mnuFindPrev = nullptr;
    QAction *mnuClear = nullptr;
    QAction *mnuECom = nullptr;
    QAction *mnuInter = nullptr;
    QAction *mnuAuto = nullptr;
    QAction *mnuWeb = nullptr;
    QAction *mnuPlayers = nullptr;
    QAction *mnuRep = nullptr;
    QAction *mnuSugg = nullptr;
    QAction *mnuAK = nullptr;

    ServerKeeper *m_servers = nullptr;
    QString m_pickedServerId; // picked, its remembered password on its way from the keyring
    QAction *mnuServers = nullptr;
    QList<QAction *> m_recentEntries;
    QPointer<frmServers> m_serversWindow;

    QPointer<frmOpt> m_options;
    QPointer<frmAbout> m_about;
    QPointer<frmPlayers> m_players;
};
