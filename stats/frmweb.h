#pragma once

#include "clock.h"
#include "playerlist.h"
#include "remotesession.h"
#include "settings.h"
#include "statspage.h"

#include <QPointer>
#include <QWidget>

#include <array>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class frmPath;

// The statistics window: polls one server's user list every few seconds and rewrites the page
// in the chosen folder for every reply.
class frmWeb : public QWidget
{
    Q_OBJECT

public:
    // The settings are read from and written to settingsFile (the rcon.ini both programs share).
    explicit frmWeb(const SettingsLocation &settingsFile = SettingsPath(), QWidget *parent = nullptr);

    // The clock behind the page's "generated on" line.
    void SetClock(PageClock clock) { m_clock = std::move(clock); }

protected:
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void BuildControls();
    void LoadSettings();
    void SaveSettings();

    void Start();
    void Stop();
    void Browse();
    void PollTick();
    void ListArrived(const QByteArray &reply);
    void WriteStatsPage(const PlayerList &list);
    void Refuse(QLineEdit *box, const QString &why);
    void ShowRefusal(const QByteArray &words);
    void SayChallengeRenewed(const QByteArray &words);
    void NoAnswer();
    void ShowSaid(const QString &line);
    void ShowStatus(const QString &text);
    void ShowStatusText(const QString &text, const QString &whole = {});

    const SettingsLocation m_settingsFile;
    PageClock m_clock = [] { return QDateTime::currentDateTime(); };

    QGroupBox *Frame1 = nullptr;
    QLabel *Label1 = nullptr;
    QLabel *Label2 = nullptr;
    QLabel *Label3 = nullptr;
    QLabel *Label4 = nullptr;
    QLabel *Label5 = nullptr;
    QLabel *Label6 = nullptr;
    QLabel *Label7 = nullptr;
    QLabel *Label8 = nullptr;
    QLineEdit *txtPoll = nullptr;
    QLineEdit *txtHN = nullptr;
    QLineEdit *txtPassword = nullptr;
    QLineEdit *txtIP = nullptr;
    QLineEdit *txtPort = nullptr;
    QLineEdit *txtDir = nullptr;
    std::array<QCheckBox *, 4> chkUser{};
    QPushButton *cmdBrowse = nullptr;
    QPushButton *cmdStart = nullptr;
    QPushButton *cmdStop = nullptr;
    QLabel *lblStatus = nullptr; // what happened last, in the frame's free corner

    ClockTimer tmrWeb{this};
    int m_silenceSeconds = 0;
    RemoteSession *m_session = nullptr; // its endpoint is wsk2
    // The command that lists the players: users, or status on servers without users. The choice
    // holds for the server it was made for, until Start with another address or port.
    QByteArray m_listCommand;
    QString m_listServer;
    bool m_listed = false;      // the server has answered the list command with a list
    bool m_opening = false;     // inside the session's Open
    QString m_saidWhileOpening; // what the session said there, shown with Start's word
    QString m_startStatus;      // Start's word, while nothing else has been shown
    QPointer<frmPath> m_picker;

    bool m_stopping = false;       // inside Stop's wait
    bool m_closeRequested = false; // a close came during Stop's wait; carried out after it
    bool m_closing = false;        // the close has begun
    bool m_closed = false;
};
