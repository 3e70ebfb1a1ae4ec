#pragma once

#include "settings.h"
#include "statspage.h"
#include "statspoller.h"

#include <QPointer>
#include <QWidget>

#include <array>
#include <optional>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class frmPath;
class frmServers;
class ServerKeeper;

// The statistics window: the boxes and buttons of a StatsPoller, which polls one server's user list
// every few seconds and rewrites the page in the chosen folder for every reply.
class frmWeb : public QWidget
{
    Q_OBJECT

public:
    // The settings are read from and written to settingsFile (the rcon.ini both programs share).
    explicit frmWeb(const SettingsLocation &settingsFile = SettingsPath(), QWidget *parent = nullptr);

    // Where the page goes while the folder box is empty (DefaultPageFolder of the program's
    // folder unless set here).
    void SetDefaultPageFolder(const QString &folder);

    // The clock behind the page's "generated on" line.
    void SetClock(PageClock clock) { m_poller.SetClock(std::move(clock)); }

protected:
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    // What Start reads from its boxes once they have passed their checks.
    struct PollValues {
        quint16 port = 0;
        int seconds = 0;
    };

    void BuildControls();
    void LoadSettings();
    void SaveSettings();

    void Start();
    std::optional<PollValues> CheckedValues();
    void ShowMessageAndFocus(QLineEdit *box, const QString &why);
    void Stop();
    void Browse();
    QString PageFolder() const;
    void ShowPhase(StatsPoller::Phase phase);
    void ShowStatusLine(const StatusLine &line);
    void ShowSavedServers();

    const SettingsLocation m_settingsFile;
    QString m_defaultPageFolder;
    // The folder typed in the box that a page was last written to, stored as Path at close;
    // empty when none was, or the picker has saved its choice since.
    QString m_writtenFolder;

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

    StatsPoller m_poller{this}; // holds tmrWeb and the session on wsk2
    QPointer<frmPath> m_picker;
    QPushButton *cmdServers = nullptr;
    ServerKeeper *m_servers = nullptr;
    QString m_pickedServerId; // picked, its remembered password on its way from the keyring
    QPointer<frmServers> m_serversWindow;
};
