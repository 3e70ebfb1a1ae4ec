#include "frmweb.h"

#include "ansi.h"
#include "frmpath.h"
#include "layout.h"
#include "marbrelmessages.h"
#include "playerlist.h"
#include "waitseconds.h"
#include "wrappingcheckbox.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>

#include <optional>

namespace {

const QString Section = QStringLiteral("MARBREL");
const QByteArray UsersCommand("users");
constexpr quint16 PreferredLocalPort = 554;
constexpr int LongestInterval = 3600; // seconds
// With nothing from the server for twice the interval, but never sooner than this, the status
// line says so.
constexpr int ShortestSilence = 5;
// Stop and close wait this long for replies to the last polls.
constexpr int StopWaitSeconds = 4;
constexpr int CloseWaitSeconds = 4;

// A whole decimal number from lowest to highest, blanks around it allowed; nothing else.
std::optional<int> WholeNumber(const QString &text, int lowest, int highest)
{
    const QString digits = text.trimmed();
    if (digits.isEmpty() || digits.size() > 9)
        return std::nullopt;
    for (const QChar c : digits) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
    }
    const int value = digits.toInt();
    if (value < lowest || value > highest)
        return std::nullopt;
    return value;
}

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
        move(display->availableGeometry().center() - rect().center());

    tmrWeb.setObjectName(QStringLiteral("tmrWeb"));
    wsk2.setObjectName(QStringLiteral("wsk2"));
    connect(&tmrWeb, &QTimer::timeout, this, &frmWeb::PollTick);
    tmrSilence.setObjectName(QStringLiteral("tmrSilence"));
    tmrSilence.setSingleShot(true);
    connect(&tmrSilence, &QTimer::timeout, this, &frmWeb::NoAnswer);
    connect(&wsk2, &DatagramEndpoint::DataArrival, this, &frmWeb::DataArrival);
    connect(cmdStart, &QPushButton::clicked, this, &frmWeb::Start);
    connect(cmdStop, &QPushButton::clicked, this, &frmWeb::Stop);
    connect(cmdBrowse, &QPushButton::clicked, this, &frmWeb::Browse);

    LoadSettings();
    m_session.ChallengeSent = false;
    // When 554 is privileged or held by the console, the endpoint takes a port the system picks;
    // should even that fail, the first send tries again.
    wsk2.Bind(PreferredLocalPort);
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
}

// The folder is saved by the picker when it is chosen; the password never. What keeps one key
// from the file keeps the others too, so the first failure ends the saving and is shown.
void frmWeb::SaveSettings()
{
    const std::pair<const char *, QLineEdit *> saved[] = {
        {"LastIP", txtIP}, {"LastPort", txtPort}, {"LastPoll", txtPoll}, {"LastTitle", txtHN}};
    for (const auto &[key, box] : saved) {
        if (const auto failure = WriteSetting(Section, QLatin1String(key), box->text(), m_settingsFile)) {
            ShowMarbrelMessage(this, SettingsNotSavedMessage(m_settingsFile.File, *failure), QMessageBox::Critical);
            return;
        }
    }
}

void frmWeb::Start()
{
    if (m_closing)
        return;
    for (QLineEdit *box : {txtPort, txtPoll, txtIP}) {
        if (box->text().trimmed().isEmpty())
            return Refuse(box, QStringLiteral("You didn't fill in all the fields."));
    }
    const std::optional<int> port = WholeNumber(txtPort->text(), 1, 65535);
    if (!port)
        return Refuse(txtPort, QStringLiteral("The port must be a whole number from 1 to 65535."));
    const std::optional<int> seconds = WholeNumber(txtPoll->text(), 0, LongestInterval);
    if (!seconds)
        return Refuse(txtPoll,
                      QStringLiteral("The polling interval must be a whole number of seconds from 0 to 3600."));
    if (!wsk2.SetRemoteHost(txtIP->text()))
        return Refuse(txtIP, QStringLiteral("Cannot find the server ") + txtIP->text() + QLatin1Char('.'));
    wsk2.SetRemotePort(*port);

    // Off before the event pass of the challenge request, so a second click cannot start twice.
    cmdStart->setEnabled(false);
    m_silenceSeconds = qMax(ShortestSilence, 2 * *seconds);
    tmrSilence.start(m_silenceSeconds * 1000);
    RequestChallenge(wsk2);
    if (m_closing)
        return;
    m_session.ChallengeSent = true;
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
    tmrSilence.stop();
    cmdStop->setEnabled(false);
    // Replies to the last polls still arrive, and still rewrite the page.
    m_stopping = true;
    WaitSeconds(StopWaitSeconds);
    m_stopping = false;
    wsk2.Close();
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
    if (!m_session.ChallengeSent)
        return;
    wsk2.SendData(BuildCommandPacket(m_session.ChallengeNumber, ToAnsi(txtPassword->text()), UsersCommand));
}

void frmWeb::DataArrival()
{
    const PlayerList list = ReadPlayerList(CleanReplyText(m_session, wsk2.GetData()));
    // The server has spoken: a later silence is a new one, and will be told.
    if (tmrWeb.isActive() || m_stopping)
        tmrSilence.start(m_silenceSeconds * 1000);
    else
        tmrSilence.stop();
    // A refusal says nothing of who is playing: the page stays as it was.
    if (list.refusal)
        return ShowStatus(QStringLiteral("The server refused: ") + FromAnsi(*list.refusal));
    // A later datagram of a long list would put the players after the first ten on the page.
    if (!list.continuation)
        WriteStatsPage(list);
}

// A page that cannot be written leaves the old one in place; the next reply tries again.
void frmWeb::WriteStatsPage(const PlayerList &list)
{
    const PageStamp stamp = StampFor(m_clock(), QLocale::system());
    const QString path = StatsPagePath(txtDir->text());
    if (const auto failure = SaveStatsPage(path, StatsPageText(txtHN->text(), list.body, stamp))) {
        // A long path would not wrap: it gives up its middle to fit a line, and the tip holds it whole.
        const QString shown =
            lblStatus->fontMetrics().elidedText(QDir::toNativeSeparators(path), Qt::ElideMiddle, lblStatus->width());
        const QString told = stamp.time + QStringLiteral(" Cannot write %1: ") + *failure + QLatin1Char('.');
        return ShowStatusText(told.arg(shown), told.arg(QDir::toNativeSeparators(path)));
    }
    ShowStatusText(QStringLiteral("Page written at %1 with %2 %3.")
                       .arg(stamp.time)
                       .arg(list.players)
                       .arg(list.players == 1 ? QStringLiteral("player") : QStringLiteral("players")));
}

void frmWeb::NoAnswer()
{
    ShowStatus(QStringLiteral("No answer from %1:%2 in %3 seconds.")
                   .arg(txtIP->text().trimmed(), txtPort->text().trimmed())
                   .arg(m_silenceSeconds));
}

// The status line: the time of day, then what happened.
void frmWeb::ShowStatus(const QString &text)
{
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
    tmrSilence.stop();
    // The window is on its way out: nothing may start polling again during the wait.
    cmdStart->setEnabled(false);
    cmdStop->setEnabled(false);
    SaveSettings();
    WaitSeconds(CloseWaitSeconds);
    wsk2.Close();
    if (m_picker)
        m_picker->close();
    m_closed = true;
    event->accept();
}

// Outside a dialog nothing routes Enter to the default button: a focused button takes it
// itself, anywhere else it starts polling.
void frmWeb::keyPressEvent(QKeyEvent *event)
{
    if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter) {
        QWidget::keyPressEvent(event);
        return;
    }
    auto *focused = qobject_cast<QPushButton *>(focusWidget());
    QPushButton *target = focused ? focused : cmdStart;
    if (target->isEnabled())
        target->click();
}
