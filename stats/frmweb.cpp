#include "frmweb.h"

#include "ansi.h"
#include "frmpath.h"
#include "marbrelmessages.h"
#include "playerlist.h"
#include "typedtext.h"
#include "waitseconds.h"
#include "windowkit.h"
#include "wrappingcheckbox.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>

#include <optional>
#include <utility>

namespace {

const QString Section = QStringLiteral("MARBREL");
const QByteArray UsersCommand("users");
// What servers without `users` list their players with.
const QByteArray StatusCommand("status");
constexpr int LongestInterval = 3600; // seconds
// With nothing from the server for twice the interval, but never sooner than this, the status
// line says so.
constexpr int ShortestSilence = 5;
// Stop and close wait this long for replies to the last polls.
constexpr int StopWaitSeconds = 4;
constexpr int CloseWaitSeconds = 4;

QLabel *MakeLabel(QWidget *parent, const QString &name, const QString &caption, const QRect &rect)
{
    auto *label = Placed(new QLabel(caption, parent), name, rect);
    label->setTextFormat(Qt::PlainText);
    return label;
}

} // namespace

frmWeb::frmWeb(const SettingsLocation &settingsFile, QWidget *parent) : QWidget(parent), m_settingsFile(settingsFile)
{
    setWindowTitle(QStringLiteral(u"Marbrel\u00AE"));
    setWindowIcon(IconFromPictures(QStringLiteral(":/marbrel/icon")));
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setFont(ControlFont());
    setFixedSize(Twips(9630), Twips(3495));
    BuildControls();
    if (const QScreen *display = screen())
        CentreIn(this, display->availableGeometry());

    tmrWeb.setObjectName(QStringLiteral("tmrWeb"));
    m_session = NewRemoteSession(QStringLiteral("wsk2"), this);
    connect(&tmrWeb, &ClockTimer::timeout, this, &frmWeb::PollTick);
    connect(m_session, &RemoteSession::ReplyComplete, this, &frmWeb::ListArrived);
    connect(m_session, &RemoteSession::Refused, this, &frmWeb::ShowRefusal);
    connect(m_session, &RemoteSession::ChallengeRenewed, this, &frmWeb::SayChallengeRenewed);
    connect(m_session, &RemoteSession::Silent, this, &frmWeb::NoAnswer);
    connect(m_session, &RemoteSession::SessionNote, this, &frmWeb::ShowSaid);
    connect(m_session, &RemoteSession::Closed, this,
            [this](const QString &why) { ShowStatus(why + QStringLiteral(" The next poll connects again.")); });
    connect(cmdStart, &QPushButton::clicked, this, &frmWeb::Start);
    connect(cmdStop, &QPushButton::clicked, this, &frmWeb::Stop);
    connect(cmdBrowse, &QPushButton::clicked, this, &frmWeb::Browse);

    LoadSettings();
}

void frmWeb::BuildControls()
{
    Frame1 = Placed(new QGroupBox(QStringLiteral(u"Marbrel\u00AE Options"), this), QStringLiteral("Frame1"),
                    TwipsRect(0, 0, 9615, 3495));
    QFont bold = ControlFont();
    bold.setBold(true);
    Frame1->setFont(bold);

    Label1 =
        MakeLabel(Frame1, QStringLiteral("Label1"), QStringLiteral("Polling Interval"), TwipsRect(240, 360, 1095, 255));
    txtPoll = Placed(new QLineEdit(Frame1), QStringLiteral("txtPoll"), TwipsRect(1440, 240, 1215, 375));
    Label4 = MakeLabel(Frame1, QStringLiteral("Label4"), QStringLiteral("seconds"), TwipsRect(2760, 360, 615, 255));
    QFont italic = ControlFont();
    italic.setItalic(true);
    Label4->setFont(italic);
    Label5 = MakeLabel(Frame1, QStringLiteral("Label5"), QStringLiteral("Page Title"), TwipsRect(4200, 360, 735, 255));
    txtHN = Placed(new QLineEdit(Frame1), QStringLiteral("txtHN"), TwipsRect(5040, 240, 3735, 375));
    Label8 =
        MakeLabel(Frame1, QStringLiteral("Label8"), QStringLiteral("RCon Password"), TwipsRect(3720, 840, 1215, 255));
    txtPassword = Placed(new QLineEdit(Frame1), QStringLiteral("txtPassword"), TwipsRect(5040, 720, 2775, 375));
    txtPassword->setEchoMode(QLineEdit::Password);

    Label3 = MakeLabel(Frame1, QStringLiteral("Label3"), QStringLiteral("Retrieve ?"), TwipsRect(240, 1080, 855, 255));
    // What the page could one day show besides the names; only shown, never read.
    const struct {
        const char16_t *caption;
        QRect rect;
        bool checked;
    } retrieve[] = {{u"Users", TwipsRect(1320, 960, 735, 375), true},
                    {u"Kills", TwipsRect(1320, 1320, 735, 375), false},
                    {u"Deaths", TwipsRect(2280, 960, 855, 375), false},
                    {u"Time Online", TwipsRect(2280, 1320, 975, 375), false}};
    for (int index = 0; index < 4; ++index) {
        chkUser[index] = Placed(new WrappingCheckBox(QString::fromUtf16(retrieve[index].caption), Frame1),
                                QStringLiteral("chkUser(%1)").arg(index), retrieve[index].rect);
        chkUser[index]->setChecked(retrieve[index].checked);
        chkUser[index]->setEnabled(false);
    }

    Label6 = MakeLabel(Frame1, QStringLiteral("Label6"), QStringLiteral("Server IP"), TwipsRect(4200, 1320, 735, 255));
    txtIP = Placed(new QLineEdit(Frame1), QStringLiteral("txtIP"), TwipsRect(5040, 1200, 2055, 375));
    Label7 =
        MakeLabel(Frame1, QStringLiteral("Label7"), QStringLiteral("Server Port"), TwipsRect(4080, 1800, 855, 255));
    txtPort = Placed(new QLineEdit(Frame1), QStringLiteral("txtPort"), TwipsRect(5040, 1680, 1215, 375));
    Label2 =
        MakeLabel(Frame1, QStringLiteral("Label2"), QStringLiteral("Web Directory"), TwipsRect(240, 2280, 1095, 255));
    txtDir = Placed(new QLineEdit(Frame1), QStringLiteral("txtDir"), TwipsRect(1320, 2160, 3975, 375));

    cmdBrowse = Placed(new QPushButton(QStringLiteral("Browse..."), Frame1), QStringLiteral("cmdBrowse"),
                       TwipsRect(5400, 2160, 1575, 375));
    cmdStart = Placed(new QPushButton(QStringLiteral(u"Start Marbrel\u00AE"), Frame1), QStringLiteral("cmdStart"),
                      TwipsRect(5400, 3000, 1575, 375));
    cmdStart->setDefault(true);
    cmdStop = Placed(new QPushButton(QStringLiteral(u"Stop Marbrel\u00AE"), Frame1), QStringLiteral("cmdStop"),
                     TwipsRect(7200, 3000, 1575, 375));
    cmdStop->setEnabled(false);
    // Not a control of the design: the free corner left of the buttons, below the folder box,
    // room for three lines that end level with the buttons.
    lblStatus = MakeLabel(Frame1, QStringLiteral("lblStatus"), QString(), TwipsRect(240, 2640, 5040, 735));
    lblStatus->setWordWrap(true);
    lblStatus->setAlignment(Qt::AlignLeft | Qt::AlignBottom);

    for (QLabel *label : {Label1, Label2, Label3, Label4, Label5, Label6, Label7, Label8})
        GiveWholeCaption(label);

    QWidget *const tabOrder[] = {txtPoll, txtHN, txtPassword, txtIP, txtPort, txtDir, cmdBrowse, cmdStart, cmdStop};
    for (size_t i = 1; i < std::size(tabOrder); ++i)
        setTabOrder(tabOrder[i - 1], tabOrder[i]);
    txtPoll->setFocus();
}

void frmWeb::LoadSettings()
{
    txtDir->setText(ReadSetting(Section, QStringLiteral("Path"), m_settingsFile));
    txtIP->setText(ReadSetting(Section, QStringLiteral("LastIP"), m_settingsFile));
    txtPort->setText(ReadSetting(Section, QStringLiteral("LastPort"), m_settingsFile));
    txtPoll->setText(ReadSetting(Section, QStringLiteral("LastPoll"), m_settingsFile));
    txtHN->setText(ReadSetting(Section, QStringLiteral("LastTitle"), m_settingsFile));
    // A file that is there but cannot be read is told at once, not met as empty boxes.
    if (const auto failure = SettingsReadFailure(m_settingsFile))
        ShowMarbrelMessage(this, *failure, QMessageBox::Warning);
}

// The folder is saved by the picker when it is chosen; the password never. The four keys go in
// one write: all of them, or none and the reason shown.
void frmWeb::SaveSettings()
{
    const auto failure = WriteSettings({{Section, QStringLiteral("LastIP"), txtIP->text()},
                                        {Section, QStringLiteral("LastPort"), txtPort->text()},
                                        {Section, QStringLiteral("LastPoll"), txtPoll->text()},
                                        {Section, QStringLiteral("LastTitle"), txtHN->text()}},
                                       m_settingsFile);
    if (failure)
        ShowMarbrelMessage(this, SettingsNotSavedMessage(m_settingsFile.File, *failure), QMessageBox::Critical);
}

void frmWeb::Start()
{
    if (m_closing)
        return;
    // No server takes commands with an empty password, so polling with one could only fail.
    for (QLineEdit *box : {txtPort, txtPoll, txtIP}) {
        if (box->text().trimmed().isEmpty())
            return Refuse(box, QStringLiteral("You didn't fill in all the fields."));
    }
    if (txtPassword->text().isEmpty())
        return Refuse(txtPassword, QStringLiteral("You didn't fill in all the fields."));
    const std::optional<quint16> port = ParsePortText(txtPort->text());
    if (!port)
        return Refuse(txtPort, QStringLiteral("The port must be a whole number from 1 to 65535."));
    const std::optional<int> seconds = ParseWholeNumber(txtPoll->text(), 0, LongestInterval);
    if (!seconds)
        return Refuse(txtPoll,
                      QStringLiteral("The polling interval must be a whole number of seconds from 0 to 3600."));
    // Off before the event pass of the challenge request, so a second click cannot start twice.
    cmdStart->setEnabled(false);
    m_silenceSeconds = qMax(ShortestSilence, 2 * *seconds);
    m_session->SetSilenceSeconds(m_silenceSeconds);
    m_opening = true;
    m_saidWhileOpening.clear();
    const RemoteSession::OpenResult opened = m_session->Open(txtIP->text(), *port, ToAnsi(txtPassword->text()));
    m_opening = false;
    switch (opened) {
    case RemoteSession::OpenResult::HostNotFound:
        cmdStart->setEnabled(true);
        return Refuse(txtIP, QStringLiteral("Cannot find the server ") + txtIP->text() + QLatin1Char('.'));
    case RemoteSession::OpenResult::NoLocalPort:
        cmdStart->setEnabled(true);
        return ShowMarbrelMessage(
            this, QStringLiteral("No UDP port could be opened on this computer, so the server cannot be reached."),
            QMessageBox::Critical);
    case RemoteSession::OpenResult::Opened:
        break;
    }
    if (m_closing)
        return;
    // Another server may have users where this one had not.
    if (m_session->ServerName() != m_listServer) {
        m_listServer = m_session->ServerName();
        m_listCommand = UsersCommand;
        m_listed = false;
    }
    // The page stays as it is until a list comes: the challenge's answer says nothing of players.
    const QString started =
        *seconds > 0 ? QStringLiteral("Waiting for the first player list from %1.").arg(m_session->ServerName())
                     : QStringLiteral("Asked %1 for a challenge. An interval of 0 asks for no player list, so the "
                                      "page is left as it is.")
                           .arg(m_session->ServerName());
    ShowStatus(m_saidWhileOpening.isEmpty() ? started : started + QLatin1Char(' ') + m_saidWhileOpening);
    if (m_saidWhileOpening.isEmpty())
        m_startStatus = started;
    tmrWeb.setInterval(*seconds * 1000);
    // An interval of 0 means no polling: a zero-interval QTimer would fire on every idle pass.
    if (*seconds > 0)
        tmrWeb.start();
    cmdStop->setEnabled(true);
}

// Says what stops Start, then gives the box at fault the focus with its text selected.
void frmWeb::Refuse(QLineEdit *box, const QString &why)
{
    ShowMarbrelMessage(this, why, QMessageBox::Critical);
    box->setFocus();
    box->selectAll();
}

void frmWeb::Stop()
{
    tmrWeb.stop();
    cmdStop->setEnabled(false);
    // Replies to the last polls still arrive, and still rewrite the page.
    m_stopping = true;
    WaitSeconds(StopWaitSeconds);
    m_stopping = false;
    m_session->Close();
    ShowStatus(QStringLiteral("Stopped."));
    if (m_closeRequested) {
        close();
        return;
    }
    cmdStart->setEnabled(true);
}

// The picker is not modal; while it is open a second click brings it forward.
void frmWeb::Browse()
{
    if (m_picker) {
        m_picker->raise();
        m_picker->activateWindow();
        return;
    }
    m_picker = new frmPath(m_settingsFile, this);
    m_picker->setAttribute(Qt::WA_DeleteOnClose);
    connect(m_picker, &frmPath::FolderChosen, txtDir, &QLineEdit::setText);
    m_picker->show();
}

void frmWeb::PollTick()
{
    if (!m_session->HasOpened())
        return;
    m_session->Send(m_listCommand, ToAnsi(txtPassword->text()));
}

// A whole answer to the list command. Only a list changes the page: anything else says nothing of
// who is playing, so visitors never read that nobody is.
void frmWeb::ListArrived(const QByteArray &reply)
{
    const PlayerList list = ReadPlayerList(reply);
    if (list.format != ListFormat::None) {
        m_listed = true;
        return WriteStatsPage(list);
    }
    // A server that has listed its users has them: a stray empty answer changes nothing.
    if (list.unknownCommand && m_listCommand == UsersCommand && !m_listed) {
        m_listCommand = StatusCommand;
        ShowStatus(QStringLiteral("%1 has no users command; its status is read instead.").arg(m_listServer));
        if (tmrWeb.isActive())
            m_session->Send(m_listCommand, ToAnsi(txtPassword->text()));
        return;
    }
    const QByteArray said = FirstLine(reply);
    ShowStatus(QStringLiteral("The answer to %1 holds no player list%2")
                   .arg(FromAnsi(m_listCommand),
                        said.isEmpty() ? QStringLiteral(".") : QStringLiteral(": ") + FromServerText(said)));
}

void frmWeb::ShowRefusal(const QByteArray &words)
{
    ShowStatus(QStringLiteral("The server refused: ") + FromServerText(words));
}

void frmWeb::SayChallengeRenewed(const QByteArray &words)
{
    ShowStatus(QStringLiteral("The server no longer knew the challenge (%1); a new one has been asked for, and the "
                              "next poll uses it.")
                   .arg(FromServerText(words)));
}

// A page that cannot be written leaves the old one in place; the next reply tries again.
void frmWeb::WriteStatsPage(const PlayerList &list)
{
    const PageStamp stamp = StampFor(m_clock(), QLocale::system());
    const QString path = StatsPagePath(txtDir->text());
    // The whole path, so that an empty or relative folder shows where the page went. A long path
    // would not wrap: it gives up its middle to fit a line, and the tip holds it whole.
    const QString whole = QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
    const QString shown = lblStatus->fontMetrics().elidedText(whole, Qt::ElideMiddle, lblStatus->width());
    if (const auto failure = SaveStatsPage(path, StatsPageText(txtHN->text(), list.body, stamp))) {
        const QString told = stamp.time + QStringLiteral(" Cannot write %1: ") + *failure + QLatin1Char('.');
        return ShowStatusText(told.arg(shown), told.arg(whole));
    }
    const QString told =
        stamp.time + QStringLiteral(" Page written with %1 %2: %3.")
                         .arg(list.players)
                         .arg(list.players == 1 ? QStringLiteral("player") : QStringLiteral("players"));
    ShowStatusText(told.arg(shown), told.arg(whole));
}

// Names the server being polled, as it was given at Start: the boxes may have changed since.
void frmWeb::NoAnswer()
{
    ShowStatus(QStringLiteral("No answer from %1 in %2 seconds.").arg(m_session->ServerName()).arg(m_silenceSeconds));
}

// What the session says of itself, such as the protocol it found, follows Start's own word on
// the line while nothing else has come, rather than replacing it.
void frmWeb::ShowSaid(const QString &line)
{
    if (m_opening) {
        m_saidWhileOpening = line;
        return;
    }
    const QString started = std::exchange(m_startStatus, {});
    ShowStatus(started.isEmpty() ? line : started + QLatin1Char(' ') + line);
}

// The status line: the time of day, then what happened.
void frmWeb::ShowStatus(const QString &text)
{
    m_startStatus.clear();
    ShowStatusText(StampFor(m_clock(), QLocale::system()).time + QLatin1Char(' ') + text);
}

// The line as shown, and whole in its tip.
void frmWeb::ShowStatusText(const QString &text, const QString &whole)
{
    lblStatus->setText(text);
    lblStatus->setToolTip(whole.isEmpty() ? text : whole);
}

void frmWeb::closeEvent(QCloseEvent *event)
{
    if (m_closed) {
        event->accept();
        return;
    }
    event->ignore();
    if (m_closing)
        return;
    if (m_stopping) {
        m_closeRequested = true;
        return;
    }
    m_closing = true;
    tmrWeb.stop();
    // The window is on its way out: nothing may start polling again during the wait.
    cmdStart->setEnabled(false);
    cmdStop->setEnabled(false);
    SaveSettings();
    WaitSeconds(CloseWaitSeconds);
    m_session->Close();
    if (m_picker)
        m_picker->close();
    m_closed = true;
    event->accept();
}

// Enter in a box starts polling; on a button it presses that button.
void frmWeb::keyPressEvent(QKeyEvent *event)
{
    if (!ClickOnEnter(event, this, cmdStart))
        QWidget::keyPressEvent(event);
}
