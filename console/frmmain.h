#pragma once

#include "clock.h"
#include "commandhistory.h"
#include "commandlist.h"
#include "remotesession.h"
#include "settings.h"
#include "widgetcolours.h"

#include <QMainWindow>
#include <QPointer>

class QAction;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class ReplyLog;
class frmAbout;
class frmOpt;

// The groups the colour scheme recolours together.
enum class ColourGroup { GeneralInterface, Console, TextBox };

// One inline completion in a command box, with the commands given.
void CompleteCommand(QLineEdit *box, const CommandList &commands);

// The console window: address, port and password of one server, the command box, the reply log,
// and the menus. It owns the endpoint and the protocol state for the life of the program.
class frmMain : public QMainWindow
{
    Q_OBJECT

public:
    // programFolder holds the shipped rcon.ini and comms.txt and the statistics-page program.
    explicit frmMain(CommandList commands, QString programFolder = ProgramFolder(), QWidget *parent = nullptr);
    ~frmMain() override;

    // What the options window does to this window: colour one group at once, or all three from the
    // default scheme. Neither writes the settings file.
    void ApplyColourToGroup(ColourGroup group, ColourSide side, ColourValue value);
    void ApplyDefaultScheme();

protected:
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct SchemeStep {
        const char *Key;
        QWidget *Target;
        ColourSide Side;
    };

    void BuildResponseFrame(QWidget *client);
    void BuildControlsFrame(QWidget *client);
    void BuildMenus();
    void ConnectHandlers();
    void GiveDesignColours();
    void Load();
    SettingsLocation SettingsFile() const;

    void Connect();
    void ShowConnectedState();
    void Send();
    void SendRconCommand();
    void Disconnect();
    void SessionClosed(const QString &why);
    void ShowDisconnectedState();
    void ShowReply(const QByteArray &text, bool beginsReply);
    void SayChallengeRenewed();
    void SayNoAnswer(RemoteSession::Silence after);
    void AppendLineToLog(const QString &line);
    void ShowPendingReplies();
    void ClearReplyLog();
    void Exit();
    void ToggleAutoStatus();
    void PollStatus();
    void EditCommandFile();
    void EditInterface();
    void StartMarbrel();
    void WriteBugReport();
    void WriteSuggestion();
    void WriteToMaintainer(const QString &subject);
    void ShowAbout();

    QList<SchemeStep> SchemeSteps() const;
    void ApplyStoredScheme(const SettingsLocation &file);
    void ApplyCommandBoxBackground(const SettingsLocation &file);
    std::optional<QString> SaveSettings(const SettingsLocation &file);
    QList<QWidget *> GroupTargets(ColourGroup group) const;

    void SetDefaultButton(QPushButton *button);
    bool HandleCommandBoxKey(QKeyEvent *event);
    bool StepThroughHistory(int keyCode);

    CommandList m_commands;
    CommandHistory m_history;
    QString m_programFolder;
    // The log text of the replies of the pass being read, shown when the pass ends.
    QString m_pendingReplies;
    bool m_logLineOpen = false; // the log, with the replies pending, ends inside a line
    bool m_connecting = false;
    bool m_noChallengeMessageOpen = false;
    bool m_placed = false;

    RemoteSession *m_session = nullptr; // its endpoint is wsk
    ClockTimer *tmrStat = nullptr;
    QGroupBox *fraRes = nullptr;
    ReplyLog *txtGet = nullptr;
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

    QAction *mnuExit = nullptr;
    QAction *mnuECom = nullptr;
    QAction *mnuInter = nullptr;
    QAction *mnuAuto = nullptr;
    QAction *mnuWeb = nullptr;
    QAction *mnuRep = nullptr;
    QAction *mnuSugg = nullptr;
    QAction *mnuAK = nullptr;

    QPointer<frmOpt> m_options;
    QPointer<frmAbout> m_about;
};
