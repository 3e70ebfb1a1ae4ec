#include "frmweb.h"

#include "ansi.h"
#include "frmpath.h"
#include "frmservers.h"
#include "marbrelmessages.h"
#include "programfolder.h"
#include "serverkeeper.h"
#include "typedtext.h"
#include "windowkit.h"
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
#include <QStringDecoder>

#include <utility>

namespace {

const QString Section = QStringLiteral("MARBREL");
const QString TitleKey = QStringLiteral("LastTitle");
// The title with every letter, as UTF-8 bytes: LastTitle holds only what the code page can.
const QString WholeTitleKey = QStringLiteral("LastTitleUtf8");

// The stored title: the whole one while it still matches LastTitle, which another program or a
// hand may have changed since without knowing of it.
QString StoredTitle(const QString &designTitle, const QString &wholeTitle)
{
    const QByteArray utf8 = ToAnsi(wholeTitle);
    auto decoder = QStringDecoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const QString decoded = decoder.decode(utf8);
    if (utf8.isEmpty() || decoder.hasError() || ToAnsi(decoded) != ToAnsi(designTitle))
        return designTitle;
    return decoded;
}

QLabel *MakeLabel(QWidget *parent, const QString &name, const QString &caption, const QRect &rect)
{
    auto *label = Placed(new QLabel(caption, parent), name, rect);
    label->setTextFormat(Qt::PlainText);
    return label;
}

// Shows the text in the label, or as much of it as the label's lines hold: the words that fit,
// then an ellipsis. The label's own wrapping decides what fits.
void ShowWhatFits(QLabel *label, const QString &text)
{
    const auto fits = [label](const QString &shown) {
        label->setText(shown);
        return label->heightForWidth(label->width()) <= label->height();
    };
    if (fits(text))
        return;
    QList<qsizetype> wordEnds;
    for (qsizetype at = text.indexOf(u' '); at > 0; at = text.indexOf(u' ', at + 1))
        wordEnds.append(at);
    const auto cutAfter = [&](qsizetype words) { return text.left(wordEnds.value(words - 1)) + u'\u2026'; };
    // The most words that fit with the ellipsis: at least one, cut where the label cuts it.
    qsizetype fitting = 1;
    for (qsizetype least = 2, most = wordEnds.size(); least <= most;) {
        const qsizetype middle = (least + most) / 2;
        if (fits(cutAfter(middle))) {
            fitting = middle;
            least = middle + 1;
        } else {
            most = middle - 1;
        }
    }
    label->setText(cutAfter(fitting));
}

} // namespace

frmWeb::frmWeb(const SettingsLocation &settingsFile, QWidget *parent)
    : QWidget(parent), m_settingsFile(settingsFile), m_defaultPageFolder(DefaultPageFolder(ProgramFolder()))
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

    connect(&m_poller, &StatsPoller::PhaseChanged, this, &frmWeb::ShowPhase);
    connect(&m_poller, &StatsPoller::StatusChanged, this, &frmWeb::ShowStatusLine);
    // A password being typed is not polled with: each half-typed text would be one more wrong
    // password towards a ban. It counts once the box is left or Enter pressed, and at Start.
    // With the poller as the context: the box loses its focus, and says so, while the window is
    // being destroyed, when the poller has gone already.
    connect(txtPassword, &QLineEdit::editingFinished, &m_poller, [this] { m_poller.SetPassword(txtPassword->text()); });
    connect(txtHN, &QLineEdit::textChanged, &m_poller, &StatsPoller::SetPageTitle);
    // An empty box means the default folder, and a folder typed without its whole path lies below
    // it: never below the folder the program was started in.
    connect(txtDir, &QLineEdit::textChanged, &m_poller, [this] { m_poller.SetPageFolder(PageFolder()); });
    connect(&m_poller, &StatsPoller::PageWritten, this, [this] {
        const QString typed = txtDir->text();
        if (!typed.isEmpty())
            m_writtenFolder = QDir::fromNativeSeparators(typed).endsWith(u'/') ? typed : typed + QDir::separator();
    });
    connect(cmdStart, &QPushButton::clicked, this, &frmWeb::Start);
    connect(cmdStop, &QPushButton::clicked, this, &frmWeb::Stop);
    connect(cmdBrowse, &QPushButton::clicked, this, &frmWeb::Browse);
    m_servers = new ServerKeeper([this] { return SavedServersPath(m_settingsFile); }, this);
    connect(cmdServers, &QPushButton::clicked, this, &frmWeb::ShowSavedServers);
    connect(m_servers, &ServerKeeper::PasswordRead, this, [this](const QString &id, const QString &password) {
        if (id != std::exchange(m_pickedServerId, QString()) || m_poller.CurrentPhase() != StatsPoller::Phase::Idle ||
            !txtPassword->text().isEmpty())
            return;
        txtPassword->setText(password);
        m_poller.SetPassword(password);
    });
    // A saved server whose password is to be remembered keeps the one its polls got taken with.
    connect(&m_poller, &StatsPoller::PasswordTaken, m_servers, &ServerKeeper::PasswordTaken);
    connect(&m_poller, &StatsPoller::PhaseChanged, m_servers, [this](StatsPoller::Phase phase) {
        if (phase == StatsPoller::Phase::Idle)
            m_servers->Disconnected();
    });
    SplitPastedAddress(txtIP, txtPort);

    m_poller.SetPageFolder(PageFolder());
    LoadSettings();
}

void frmWeb::SetDefaultPageFolder(const QString &folder)
{
    m_defaultPageFolder = folder;
    m_poller.SetPageFolder(PageFolder());
}

// A folder typed without its whole path lies below the default folder too: the folder the program
// was started in (an installed program's own, or the drive's root) never decides where the page
// goes.
QString frmWeb::PageFolder() const
{
    const QString typed = txtDir->text();
    if (typed.isEmpty())
        return m_defaultPageFolder;
    if (m_defaultPageFolder.isEmpty() || !QDir::isRelativePath(QDir::fromNativeSeparators(typed)))
        return typed;
    return QDir(m_defaultPageFolder).filePath(typed);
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

    // Beside the server's boxes, in the frame's free room.
    cmdServers = Placed(new QPushButton(QStringLiteral("Saved Servers..."), Frame1), QStringLiteral("cmdServers"),
                        TwipsRect(7200, 1200, 1575, 375));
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

    QWidget *const tabOrder[] = {txtPoll, txtHN,     txtPassword, txtIP,   txtPort,
                                 txtDir,  cmdBrowse, cmdStart,    cmdStop, cmdServers};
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
    txtHN->setText(StoredTitle(ReadSetting(Section, TitleKey, m_settingsFile),
                               ReadSetting(Section, WholeTitleKey, m_settingsFile)));
    // A file that is there but cannot be read is told at once, not met as empty boxes.
    if (const auto failure = SettingsReadFailure(m_settingsFile))
        ShowMarbrelMessage(this, *failure, QMessageBox::Warning);
}

// The folder is saved by the picker when it is chosen, and here when a page was written to a
// folder typed into the box since; the password never. The keys go in one write, the title twice
// (as designed, and with every letter): all of them, or none and the reason shown.
void frmWeb::SaveSettings()
{
    QList<SettingValue> values{{Section, QStringLiteral("LastIP"), txtIP->text()},
                               {Section, QStringLiteral("LastPort"), txtPort->text()},
                               {Section, QStringLiteral("LastPoll"), txtPoll->text()},
                               {Section, TitleKey, txtHN->text()},
                               {Section, WholeTitleKey, FromAnsi(txtHN->text().toUtf8())}};
    if (!m_writtenFolder.isEmpty())
        values.append({Section, QStringLiteral("Path"), m_writtenFolder});
    const auto failure = WriteSettings(values, m_settingsFile);
    if (failure)
        ShowMarbrelMessage(this, SettingsNotSavedMessage(m_settingsFile.File, *failure), QMessageBox::Critical);
}

void frmWeb::Start()
{
    // Nothing to start while polling, stopping or closing: no box is checked then.
    if (m_poller.CurrentPhase() != StatsPoller::Phase::Idle)
        return;
    const std::optional<PollValues> values = CheckedValues();
    if (!values)
        return;
    m_poller.SetPassword(txtPassword->text());
    switch (m_poller.Start(txtIP->text(), values->port, values->seconds)) {
    case StatsPoller::StartResult::Started:
        // Which saved server is polled, if any: the session says later whether it took the password.
        m_servers->Connecting(txtIP->text(), txtPort->text());
        return;
    case StatsPoller::StartResult::NotIdle:
        return;
    case StatsPoller::StartResult::HostNotFound:
        return ShowMessageAndFocus(txtIP, QStringLiteral("Cannot find the server ") + txtIP->text() + QLatin1Char('.'));
    case StatsPoller::StartResult::NoLocalPort:
        return ShowMarbrelMessage(
            this, QStringLiteral("No UDP port could be opened on this computer, so the server cannot be reached."),
            QMessageBox::Critical);
    }
}

// The port and the interval, once every box Start needs holds what it can use; else nothing, and
// the box at fault has been shown.
std::optional<frmWeb::PollValues> frmWeb::CheckedValues()
{
    const auto refuse = [this](QLineEdit *box, const QString &why) {
        ShowMessageAndFocus(box, why);
        return std::optional<PollValues>();
    };
    const QString unfilled = QStringLiteral("You didn't fill in all the fields.");
    for (QLineEdit *box : {txtPort, txtPoll, txtIP}) {
        if (box->text().trimmed().isEmpty())
            return refuse(box, unfilled);
    }
    // No server takes commands with an empty password, so polling with one could only fail.
    if (txtPassword->text().isEmpty())
        return refuse(txtPassword, unfilled);
    const std::optional<quint16> port = ParsePortText(txtPort->text());
    if (!port)
        return refuse(txtPort, QStringLiteral("The port must be a whole number from 1 to 65535."));
    const std::optional<int> seconds = ParseWholeNumber(txtPoll->text(), 0, StatsPoller::LongestInterval);
    if (!seconds)
        return refuse(txtPoll,
                      QStringLiteral("The polling interval must be a whole number of seconds from 0 to 3600."));
    return PollValues{*port, *seconds};
}

// Says what stops Start in a message box, then gives the box at fault the focus with its text
// selected.
void frmWeb::ShowMessageAndFocus(QLineEdit *box, const QString &why)
{
    ShowMarbrelMessage(this, why, QMessageBox::Critical);
    box->setFocus();
    box->selectAll();
}

void frmWeb::Stop()
{
    if (m_poller.Stop() == StatsPoller::AfterStop::Close)
        close();
}

// The picker is not modal; while it is open a second click brings it forward.
void frmWeb::ShowSavedServers()
{
    if (!m_serversWindow) {
        frmServers::Owner owner{
            [this] {
                return AddressAndPort{txtIP->text(), txtPort->text()};
            },
            [this]() -> std::optional<QString> {
                if (m_poller.CurrentPhase() != StatsPoller::Phase::Idle)
                    return QStringLiteral("Stop first: a server is picked while none is polled.");
                return std::nullopt;
            },
            [this](const SavedServer &server) {
                txtIP->setText(server.Address);
                txtPort->setText(server.Port);
                txtPassword->clear();
                m_poller.SetPassword({});
                m_pickedServerId = server.RememberPassword ? server.Id : QString();
            },
            [this](const QString &text, QMessageBox::Icon icon) { ShowMarbrelMessage(m_serversWindow, text, icon); }};
        m_serversWindow = new frmServers(m_servers, owner, this);
    }
    m_serversWindow->show();
    m_serversWindow->raise();
    m_serversWindow->activateWindow();
}

void frmWeb::Browse()
{
    if (m_picker) {
        m_picker->raise();
        m_picker->activateWindow();
        return;
    }
    // It opens on the folder the page goes to: the one in the box, else the default.
    m_picker = new frmPath(m_settingsFile, PageFolder(), this);
    m_picker->setAttribute(Qt::WA_DeleteOnClose);
    connect(m_picker, &frmPath::FolderChosen, this, [this](const QString &folder) {
        txtDir->setText(folder);
        m_writtenFolder.clear(); // the picker has stored its own choice
    });
    m_picker->show();
}

// Start is there while nothing is polled, Stop while something is; neither during a wait, nor
// while the session opens (its event pass would take a second click on Start).
void frmWeb::ShowPhase(StatsPoller::Phase phase)
{
    cmdStart->setEnabled(phase == StatsPoller::Phase::Idle);
    cmdStop->setEnabled(phase == StatsPoller::Phase::Polling);
}

// A long path would not wrap: it gives up its middle to fit a line. A line longer than the
// corner's lines (a refusal, with what it means for a ban) ends where they end. The tip holds the
// line whole.
void frmWeb::ShowStatusLine(const StatusLine &line)
{
    const QString path = lblStatus->fontMetrics().elidedText(line.path, Qt::ElideMiddle, lblStatus->width());
    ShowWhatFits(lblStatus, line.before + path + line.after);
    lblStatus->setToolTip(line.Whole());
}

void frmWeb::closeEvent(QCloseEvent *event)
{
    event->ignore();
    switch (m_poller.BeginClose()) {
    case StatsPoller::CloseAnswer::AlreadyClosed:
        return event->accept();
    case StatsPoller::CloseAnswer::NotNow:
        return;
    case StatsPoller::CloseAnswer::Begun:
        break;
    }
    SaveSettings();
    m_poller.FinishClose();
    if (m_picker)
        m_picker->close();
    event->accept();
}

// Enter in a box starts polling; on a button it presses that button.
void frmWeb::keyPressEvent(QKeyEvent *event)
{
    if (!ClickOnEnter(event, this, cmdStart))
        QWidget::keyPressEvent(event);
}
