#include "frmmain.h"

#include "ansi.h"
#include "appearance.h"
#include "appinfo.h"
#include "frmabout.h"
#include "frmopt.h"
#include "frmplayers.h"
#include "frmservers.h"
#include "keycodes.h"
#include "launch.h"
#include "logfindbar.h"
#include "logsave.h"
#include "menustyle.h"
#include "messages.h"
#include "programfolder.h"
#include "replylog.h"
#include "serverkeeper.h"
#include "settings.h"
#include "typedtext.h"
#include "windowkit.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QScreen>
#include <QScrollBar>
#include <QUrl>

#include <utility>

namespace {

constexpr int UpArrowKey = 38; // Windows key codes, as the completion rules use them
constexpr int DownArrowKey = 40;

const QString MainSection = QStringLiteral("MAIN");
// The console's own keys beside the design's: the window's size and the log's face.
const QString WindowWidthKey = QStringLiteral("WindowWidth");
const QString WindowHeightKey = QStringLiteral("WindowHeight");
const QString WindowMaximizedKey = QStringLiteral("WindowMaximized");
const QString FixedWidthLogKey = QStringLiteral("FixedWidthLog");

// The design's client area, the smallest the window takes; the menu bar comes on top of it.
constexpr QSize DesignClientSize(Twips(9855), Twips(6975));
constexpr QRect ResponseFrameRect = TwipsRect(120, 120, 9615, 4215);
constexpr QRect LogRect = TwipsRect(120, 240, 9375, 3855);
constexpr QRect ControlsFrameRect = TwipsRect(120, 4440, 9615, 2415);
constexpr QRect ConnectRect = TwipsRect(360, 6360, 1215, 375);
constexpr int FindBarGap = 4;

// The statistics program's file beside the console: "marbrel", with ".exe" on Windows.
const QString MarbrelProgram = QStringLiteral("marbrel" KESTROW_EXE_SUFFIX);

QUrl MailToMaintainer(const QString &subject)
{
    return QUrl(QStringLiteral("mailto:") + MaintainerMailAddress() + QStringLiteral("?subject=") + subject);
}

QMenu *AddMenu(QMenuBar *bar, const QString &title, const char *name)
{
    QMenu *menu = bar->addMenu(title);
    menu->setObjectName(QLatin1String(name));
    // Each menu begins and ends with a separator line, which Qt would otherwise hide, or draw
    // under the menu's frame.
    menu->setSeparatorsCollapsible(false);
    ShowEverySeparator(menu);
    return menu;
}

QAction *AddEntry(QMenu *menu, const QString &text, const char *name, const QKeySequence &shortcut = {})
{
    QAction *entry = menu->addAction(text);
    entry->setObjectName(QLatin1String(name));
    entry->setShortcut(shortcut);
    return entry;
}

QString SettingText(bool value)
{
    return value ? QStringLiteral("1") : QStringLiteral("0");
}

void AddSeparator(QMenu *menu, const char *name)
{
    menu->addSeparator()->setObjectName(QLatin1String(name));
}

} // namespace

void CompleteCommand(QLineEdit *box, const CommandList &commands)
{
    const bool selected = box->hasSelectedText();
    const CommandBoxState before{box->text(), selected ? box->selectionStart() : box->cursorPosition(),
                                 selected ? box->selectionLength() : 0};
    const auto after = CompleteText(commands, before);
    if (!after || after->Text.size() > box->maxLength())
        return;
    // Replacing the selection through insert() keeps the change on the box's undo stack.
    if (before.SelectionLength > 0)
        box->setSelection(before.SelectionStart, before.SelectionLength);
    else
        box->setCursorPosition(before.SelectionStart);
    box->insert(after->Text.mid(after->SelectionStart, after->SelectionLength));
    box->setSelection(after->SelectionStart, after->SelectionLength);
}

frmMain::frmMain(CommandList commands, QString programFolder, QWidget *parent)
    : QMainWindow(parent), m_commands(std::move(commands)), m_programFolder(std::move(programFolder))
{
    setObjectName(QStringLiteral("frmMain"));
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
    setFont(ControlFont());
    setWindowIcon(ProgramIcon());

    m_controller = new ConsoleController([this] { return m_password; }, this);
    m_servers = new ServerKeeper([this] { return SavedServersPath(SettingsFile()); }, this);

    // The design's outer size is the area its controls fill; the menu bar comes on top of it.
    m_client = new QWidget(this);
    m_client->setMinimumSize(DesignClientSize);
    m_client->installEventFilter(this);
    setCentralWidget(m_client);
    BuildResponseFrame(m_client);
    BuildControlsFrame(m_client);
    cmdConnect = Placed(new QPushButton(QStringLiteral("Connect"), m_client), "cmdConnect", ConnectRect);
    cmdConnect->raise(); // over the lower frame, in a row with Disconnect
    BuildMenus();
    m_scheme = new ColourScheme(
        {this, fraRes, fraCon, txtGet, txtIP, txtPort, txtPassword, txtSend}, [this] { return SettingsFile(); }, this);
    GiveDesignColours();

    SetDefaultButton(cmdConnect);
    cmdSend->setEnabled(false);
    cmdDisconnect->setEnabled(false);
    txtSend->setEnabled(false);
    setTabOrder(txtIP, txtPort);
    setTabOrder(txtPort, txtPassword);
    setTabOrder(txtPassword, cmdConnect);
    setTabOrder(cmdConnect, txtSend);
    setTabOrder(txtSend, cmdSend);
    setTabOrder(cmdSend, cmdDisconnect);
    txtIP->setFocus();

    setMinimumSize(DesignClientSize + QSize(0, menuBar()->sizeHint().height()));
    resize(minimumSize());
    ConnectHandlers();
    Load();
}

// The password box loses its focus, and says so, while the window's widgets are destroyed, when
// this window's own members have gone already.
frmMain::~frmMain()
{
    disconnect(txtPassword, &QLineEdit::editingFinished, this, nullptr);
}

void frmMain::BuildResponseFrame(QWidget *client)
{
    fraRes = Placed(new QGroupBox(QStringLiteral("RCon Response"), client), "fraRes", ResponseFrameRect);
    fraRes->setFont(ControlFont(true));
    txtGet = Placed(new ReplyLog(fraRes), "txtGet", LogRect);
    txtGet->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The scroll bar covers all of its rectangle: known to be opaque, it repaints alone when its
    // handle moves under a flood of replies, without the frames behind it.
    txtGet->verticalScrollBar()->setAttribute(Qt::WA_OpaquePaintEvent);
    txtGet->setFocusPolicy(Qt::ClickFocus); // selectable and copyable, but not a stop of the tab order
    m_findBar = new LogFindBar(txtGet, fraRes);
}

void frmMain::BuildControlsFrame(QWidget *client)
{
    fraCon = Placed(new QGroupBox(QStringLiteral("RCon Controls"), client), "fraCon", ControlsFrameRect);
    fraCon->setFont(ControlFont(true));
    const auto addLabel = [this](const QString &text, const QRect &rect) {
        auto *label = Placed(new QLabel(text, fraCon), {}, rect);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        return label;
    };
    const auto addTextBox = [this](const char *name, const QRect &rect) {
        return Placed(new QLineEdit(fraCon), name, rect);
    };
    m_labels.append(addLabel(QStringLiteral("Enter IP Address"), TwipsRect(360, 480, 1335, 255)));
    txtIP = addTextBox("txtIP", TwipsRect(1680, 360, 2295, 375));
    m_labels.append(addLabel(QStringLiteral("Enter Port Number"), TwipsRect(240, 960, 1335, 255)));
    txtPort = addTextBox("txtPort", TwipsRect(1680, 840, 2295, 375));
    // A hint, not a value: an empty box is still refused.
    txtPort->setPlaceholderText(QStringLiteral("usually 27015"));
    m_labels.append(addLabel(QStringLiteral("RCon Password"), TwipsRect(4560, 480, 1215, 255)));
    txtPassword = addTextBox("txtPassword", TwipsRect(5760, 360, 2295, 375));
    txtPassword->setEchoMode(QLineEdit::Password);
    m_labels.append(addLabel(QStringLiteral("RCon Command"), TwipsRect(4560, 1560, 1215, 255)));
    txtSend = addTextBox("txtSend", TwipsRect(4440, 1800, 3135, 375));
    txtSend->installEventFilter(this);
    cmdSend = Placed(new QPushButton(QStringLiteral("Send"), fraCon), "cmdSend", TwipsRect(7800, 1800, 1215, 375));
    cmdDisconnect = Placed(new QPushButton(QStringLiteral("Disconnect"), fraCon), "cmdDisconnect",
                           TwipsRect(1680, 1920, 1215, 375));
    m_creditLabel = addLabel(QStringLiteral("Kestrow, for server admins"), TwipsRect(240, 1440, 2415, 255));
    for (QLabel *label : m_labels + QList<QLabel *>{m_creditLabel})
        GiveWholeCaption(label);
}

void frmMain::BuildMenus()
{
    QMenu *mnuFile = AddMenu(menuBar(), QStringLiteral("&File"), "mnuFile");
    AddSeparator(mnuFile, "mnusep");
    mnuSave = AddEntry(mnuFile, QStringLiteral("Save Log..."), "mnuSave", QKeySequence(Qt::CTRL | Qt::Key_S));
    // The servers used last stand above Saved Servers..., filled each time the menu opens.
    mnuServers = AddEntry(mnuFile, QStringLiteral("Saved Servers..."), "mnuServers");
    AddSeparator(mnuFile, "mnusepServers");
    connect(mnuFile, &QMenu::aboutToShow, this, &frmMain::ShowRecentServers);
    mnuExit = AddEntry(mnuFile, QStringLiteral("Exit"), "mnuExit", QKeySequence(Qt::CTRL | Qt::Key_Q));
    AddSeparator(mnuFile, "mnusep2");

    QMenu *mnuEdit = AddMenu(menuBar(), QStringLiteral("&Edit"), "mnuEdit");
    AddSeparator(mnuEdit, "mnusep3");
    mnuECom = AddEntry(mnuEdit, QStringLiteral("Edit Auto-Command File"), "mnuECom");
    mnuInter = AddEntry(mnuEdit, QStringLiteral("Edit Interface"), "mnuInter");
    AddSeparator(mnuEdit, "mnusepLog");
    mnuFind = AddEntry(mnuEdit, QStringLiteral("Find in Log..."), "mnuFind", QKeySequence(Qt::CTRL | Qt::Key_F));
    mnuFindNext = AddEntry(mnuEdit, QStringLiteral("Find Next"), "mnuFindNext", QKeySequence(Qt::Key_F3));
    mnuFindPrev =
        AddEntry(mnuEdit, QStringLiteral("Find Previous"), "mnuFindPrev", QKeySequence(Qt::SHIFT | Qt::Key_F3));
    mnuClear = AddEntry(mnuEdit, QStringLiteral("Clear Log"), "mnuClear", QKeySequence(Qt::CTRL | Qt::Key_L));
    AddSeparator(mnuEdit, "mnusep4");

    // File and Functions share Alt+F; Qt's menu bar moves on to the next menu of a repeated
    // mnemonic when it comes again, as the designs' platform does.
    QMenu *mnuFun = AddMenu(menuBar(), QStringLiteral("&Functions"), "mnuFun");
    AddSeparator(mnuFun, "mnusep7");
    mnuAuto = AddEntry(mnuFun, QStringLiteral("Auto-Status"), "mnuAuto");
    mnuAuto->setCheckable(true);
    mnuWeb = AddEntry(mnuFun, QStringLiteral("Marbrel\u00AE"), "mnuWeb");
    mnuPlayers = AddEntry(mnuFun, QStringLiteral("Players\u2026"), "mnuPlayers");
    AddSeparator(mnuFun, "mnusep8");

    QMenu *mnuAbout = AddMenu(menuBar(), QStringLiteral("&About"), "mnuAbout");
    AddSeparator(mnuAbout, "mnusep5");
    mnuRep = AddEntry(mnuAbout, QStringLiteral("Bug Report"), "mnuRep");
    mnuSugg = AddEntry(mnuAbout, QStringLiteral("Suggestions/Comments"), "mnuSugg");
    mnuAK = AddEntry(mnuAbout, QStringLiteral("About Kestrow"), "mnuAK");
    AddSeparator(mnuAbout, "mnusep6");
}

void frmMain::ConnectHandlers()
{
    connect(cmdConnect, &QPushButton::clicked, this, &frmMain::Connect);
    connect(cmdSend, &QPushButton::clicked, this, &frmMain::Send);
    connect(cmdDisconnect, &QPushButton::clicked, this, &frmMain::Disconnect);
    // A password being typed is not sent: each half-typed text would be one more wrong password
    // towards a ban. It counts once the box is left or Enter pressed, or with Connect or Send.
    connect(txtPassword, &QLineEdit::editingFinished, this, [this] { m_password = txtPassword->text(); });
    connect(m_controller, &ConsoleController::LogAppended, txtGet, &ReplyLog::AppendText);
    connect(m_controller, &ConsoleController::LogCleared, txtGet, &ReplyLog::Clear);
    connect(txtGet, &ReplyLog::OldestDropped, m_controller,
            [this] { m_controller->SayOldestDropped(txtGet->CharacterLimit()); });
    connect(m_controller, &ConsoleController::SessionEnded, this, &frmMain::ShowDisconnectedState);
    connect(m_controller, &ConsoleController::NoChallengeSent, this, &frmMain::SayNoChallengeSent);
    connect(mnuSave, &QAction::triggered, this, &frmMain::SaveLog);
    connect(mnuExit, &QAction::triggered, this, &frmMain::Exit);
    connect(mnuFind, &QAction::triggered, this, &frmMain::FindInLog);
    connect(mnuFindNext, &QAction::triggered, m_findBar, [this] {
        m_findBar->FindNext();
        LayOutControls();
    });
    connect(mnuFindPrev, &QAction::triggered, m_findBar, [this] {
        m_findBar->FindPrevious();
        LayOutControls();
    });
    connect(m_findBar, &LogFindBar::Closed, this, [this] {
        LayOutControls();
        (txtSend->isEnabled() ? txtSend : txtIP)->setFocus();
    });
    connect(mnuClear, &QAction::triggered, this, &frmMain::ClearLog);
    connect(mnuECom, &QAction::triggered, this, &frmMain::EditCommandFile);
    connect(mnuInter, &QAction::triggered, this, &frmMain::EditInterface);
    connect(mnuAuto, &QAction::triggered, this, &frmMain::ToggleAutoStatus);
    connect(mnuWeb, &QAction::triggered, this, &frmMain::StartMarbrel);
    connect(mnuPlayers, &QAction::triggered, this, &frmMain::ShowPlayers);
    connect(mnuRep, &QAction::triggered, this, &frmMain::WriteBugReport);
    connect(mnuSugg, &QAction::triggered, this, &frmMain::WriteSuggestion);
    connect(mnuAK, &QAction::triggered, this, &frmMain::ShowAbout);
    connect(mnuServers, &QAction::triggered, this, &frmMain::ShowSavedServers);
    connect(m_servers, &ServerKeeper::PasswordRead, this, &frmMain::FillSavedPassword);
    connect(m_servers, &ServerKeeper::SaveFailed, this, [this](const QString &why) {
        ShowMessage(this,
                    QStringLiteral("The saved servers could not be saved to %1: %2.\n\nCheck that you may write to "
                                   "this file and its folder.")
                        .arg(QDir::toNativeSeparators(m_servers->Path()), why),
                    QMessageBox::Warning);
    });
    connect(m_controller, &ConsoleController::PasswordTaken, m_servers, &ServerKeeper::PasswordTaken);
    connect(m_controller, &ConsoleController::ProtocolFound, m_servers, &ServerKeeper::ProtocolFound);
    connect(m_controller, &ConsoleController::ProtocolInDoubt, m_servers, &ServerKeeper::ProtocolInDoubt);
    SplitPastedAddress(txtIP, txtPort);
}

void frmMain::GiveDesignColours()
{
    SetControlColour(this, ColourSide::Fore, SystemButtonText);
    SetControlColour(this, ColourSide::Back, SystemButtonFace);
    for (QGroupBox *frame : {fraRes, fraCon}) {
        SetControlColour(frame, ColourSide::Fore, 0x000000FF);
        SetControlColour(frame, ColourSide::Back, SystemButtonFace);
    }
    SetControlColour(txtGet, ColourSide::Fore, 0x00000080);
    SetControlColour(txtGet, ColourSide::Back, 0x00E0E0E0);
    for (QLineEdit *box : {txtIP, txtPort, txtPassword, txtSend}) {
        SetControlColour(box, ColourSide::Fore, SystemWindowText);
        SetControlColour(box, ColourSide::Back, box == txtSend ? SystemButtonFace : SystemWindowBackground);
    }
    // The labels keep their own text colours whatever colours the frames take.
    for (QLabel *label : std::as_const(m_labels))
        SetControlColour(label, ColourSide::Fore, SystemWindowText);
    SetControlColour(m_creditLabel, ColourSide::Fore, 0x00808080);
}

void frmMain::Load()
{
    setWindowTitle(Caption());
    const SettingsLocation file = SettingsFile();
    txtIP->setText(ReadSetting(MainSection, QStringLiteral("LastIP"), file));
    txtPort->setText(ReadSetting(MainSection, QStringLiteral("LastPort"), file));
    RestoreWindowSize(file);
    SetFixedWidthLog(ReadSetting(MainSection, FixedWidthLogKey, file) == QLatin1String("1"));
    m_scheme->ApplyStored();
    // A file that is there but cannot be read is told at once, not met as empty boxes.
    if (const auto failure = SettingsReadFailure(file))
        ShowMessage(this, *failure, QMessageBox::Warning);
    if (!m_commands.Unreadable.isEmpty())
        ShowMessage(this,
                    m_commands.Unreadable +
                        QStringLiteral("\n\nCommands are not completed until it is a plain file you may read."),
                    QMessageBox::Warning);
}

QString frmMain::Caption() const
{
    return QStringLiteral("Counter-Strike Kestrow version ") + VersionText();
}

// The size saved at the last close, never below the design's nor beyond the screen's free area; a
// window maximised at the last close starts maximised.
void frmMain::RestoreWindowSize(const SettingsLocation &file)
{
    bool wide = false;
    bool high = false;
    const int width = ReadSetting(MainSection, WindowWidthKey, file).toInt(&wide);
    const int height = ReadSetting(MainSection, WindowHeightKey, file).toInt(&high);
    QSize size = minimumSize();
    if (wide && high)
        size = QSize(width, height).expandedTo(minimumSize());
    if (const QScreen *shown = screen())
        size = size.boundedTo(shown->availableGeometry().size()).expandedTo(minimumSize());
    resize(size);
    m_normalSize = size;
    if (ReadSetting(MainSection, WindowMaximizedKey, file) == QLatin1String("1"))
        setWindowState(windowState() | Qt::WindowMaximized);
}

void frmMain::LayOutControls()
{
    const QSize extra = (m_client->size() - DesignClientSize).expandedTo(QSize(0, 0));
    fraRes->setGeometry(ResponseFrameRect.adjusted(0, 0, extra.width(), extra.height()));
    QRect log = LogRect.adjusted(0, 0, extra.width(), extra.height());
    if (m_findBar->isVisible()) {
        const int barHeight = m_findBar->sizeHint().height();
        log.setBottom(log.bottom() - barHeight - FindBarGap);
        m_findBar->setGeometry(log.left(), log.bottom() + 1 + FindBarGap, log.width(), barHeight);
    }
    txtGet->setGeometry(log);
    fraCon->move(ControlsFrameRect.topLeft() + QPoint(0, extra.height()));
    cmdConnect->move(ConnectRect.topLeft() + QPoint(0, extra.height()));
}

SettingsLocation frmMain::SettingsFile() const
{
    return LocateSettings(m_programFolder, UserSettingsFolder());
}

void frmMain::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (m_placed)
        return;
    m_placed = true;
    if (const QScreen *shown = screen(); shown && !isMaximized())
        CentreIn(this, shown->availableGeometry());
}

void frmMain::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    if (!isMaximized() && !isFullScreen() && !isMinimized())
        m_normalSize = size();
}

void frmMain::Connect()
{
    if (m_connecting)
        return; // a click that came in during this handler's own event pass
    if (txtPassword->text().isEmpty() || txtIP->text().isEmpty() || txtPort->text().isEmpty()) {
        ShowMessage(this, QStringLiteral("You didn't fill in all the fields."), QMessageBox::Critical);
        return;
    }
    const auto port = ParsePortText(txtPort->text());
    if (!port) {
        ShowMessage(this, QStringLiteral("The port must be a whole number from 1 to 65535."), QMessageBox::Critical);
        return;
    }
    const QScopedValueRollback connecting(m_connecting, true);
    m_password = txtPassword->text();
    m_pickedServerId.clear(); // a password still on its way from the keyring comes too late
    const RconProtocol guess = m_servers->Connecting(txtIP->text(), txtPort->text());
    // An IPv6 address is bracketed, so that its port stands apart from it.
    const QString host = txtIP->text().contains(QLatin1Char(':')) ? u'[' + txtIP->text() + u']' : txtIP->text();
    m_server = host + QLatin1Char(':') + QString::number(*port);
    switch (m_controller->Connect(txtIP->text(), *port, guess)) {
    case RemoteSession::OpenResult::HostNotFound:
        ShowMessage(this, QStringLiteral("Cannot find the server ") + txtIP->text() + QLatin1Char('.'),
                    QMessageBox::Critical);
        return;
    case RemoteSession::OpenResult::NoLocalPort:
        ShowMessage(this,
                    QStringLiteral("No UDP port could be opened on this computer, so the server cannot be reached."),
                    QMessageBox::Critical);
        return;
    case RemoteSession::OpenResult::Opened:
        break;
    }
    ShowConnectedState();
}

void frmMain::ShowConnectedState()
{
    cmdSend->setEnabled(true);
    SetDefaultButton(cmdSend);
    cmdConnect->setEnabled(false);
    cmdDisconnect->setEnabled(true);
    m_scheme->ApplyCommandBoxBackground();
    txtSend->setEnabled(true);
    // The password stays open to correction: a refused one is not sent again, so the next command
    // needs the corrected text.
    for (QLineEdit *box : {txtIP, txtPort})
        box->setEnabled(false);
    txtSend->setFocus();
    // Two consoles side by side are told apart by their servers, in the task bar too.
    setWindowTitle(Caption() + QStringLiteral(" \u2014 ") + m_server);
}

void frmMain::Send()
{
    m_password = txtPassword->text();
    if (m_controller->Send(txtSend->text()) == ConsoleController::SendAnswer::EmptyPassword) {
        // As Connect refuses it; the command stays in its box for when the password is there.
        ShowMessage(this, QStringLiteral("You didn't fill in all the fields."), QMessageBox::Critical);
        txtPassword->setFocus();
        return;
    }
    txtSend->clear();
}

void frmMain::Disconnect()
{
    m_servers->Disconnected();
    m_controller->Disconnect();
    ShowDisconnectedState();
}

void frmMain::ShowDisconnectedState()
{
    cmdSend->setEnabled(false);
    SetDefaultButton(cmdConnect);
    cmdConnect->setEnabled(true);
    cmdDisconnect->setEnabled(false);
    txtSend->setEnabled(false);
    for (QLineEdit *box : {txtIP, txtPort, txtPassword})
        box->setEnabled(true);
    txtIP->setFocus();
    setWindowTitle(Caption());
}

void frmMain::closeEvent(QCloseEvent *event)
{
    const SettingsLocation file = SettingsFile();
    if (const auto failure = SaveSettings(file))
        ShowMessage(this, SettingsNotSavedMessage(file.File, *failure), QMessageBox::Critical);
    // The options and About windows act only on this one, so they close with it.
    if (m_options)
        m_options->close();
    if (m_about)
        m_about->close();
    event->accept();
}

void frmMain::Exit()
{
    m_controller->Close();
    close();
    QCoreApplication::quit();
}

// The check mark follows the poll; Qt has already flipped it on the click.
void frmMain::ToggleAutoStatus()
{
    const ConsoleController::AutoStatus now = m_controller->ToggleAutoStatus();
    mnuAuto->setChecked(now == ConsoleController::AutoStatus::On);
    if (now == ConsoleController::AutoStatus::NotConnected)
        ShowMessage(this, QStringLiteral("You are not currently connected"), QMessageBox::Information);
}

void frmMain::SayNoChallengeSent()
{
    ShowMessage(this, QStringLiteral("No challenge sent.  Please try to reconnect."), QMessageBox::Information);
}

void frmMain::EditCommandFile()
{
    const CommandFileForEditing file = CommandFileToEdit(m_programFolder, UserSettingsFolder());
    if (!file.Failure.isEmpty()) {
        ShowMessage(this,
                    QStringLiteral("The command file cannot be opened for editing: ") + file.Failure +
                        QStringLiteral(".\n\nMake %1 with an editor of your choice: one command a line, # before a "
                                       "comment.")
                            .arg(QDir::toNativeSeparators(CommandFilePath(UserSettingsFolder()))),
                    QMessageBox::Critical);
        return;
    }
    const auto tell = [this, path = file.Path] {
        ShowMessage(this,
                    QStringLiteral("No program could be found to open %1.\n\nOpen it with an editor of your choice.")
                        .arg(QDir::toNativeSeparators(path)),
                    QMessageBox::Information);
    };
    if (!OpenWithDesktop(QUrl::fromLocalFile(file.Path), this, tell))
        tell();
}

void frmMain::EditInterface()
{
    if (!m_options) {
        m_options = new frmOpt(this, m_scheme, m_fixedWidthLog);
        connect(m_options, &frmOpt::FixedWidthLogChosen, this, &frmMain::SetFixedWidthLog);
    }
    m_options->show();
    m_options->raise();
    m_options->activateWindow();
}

void frmMain::StartMarbrel()
{
    const QString program = QDir(m_programFolder).filePath(MarbrelProgram);
    // Started where a page written with an empty folder box goes, never in an installed program
    // folder or the drive's root; in the home folder while that folder is not there (no start
    // can be made in a folder that is missing).
    const QString folder = DefaultPageFolder(m_programFolder);
    if (!StartDetached(program, QFileInfo(folder).isDir() ? folder : QDir::homePath()))
        ShowMessage(this,
                    QStringLiteral("The statistics program %1 could not be started.\n\nCheck that it is there, "
                                   "beside the console.")
                        .arg(QDir::toNativeSeparators(program)),
                    QMessageBox::Critical);
}

void frmMain::WriteBugReport()
{
    WriteToMaintainer(QStringLiteral("Found A Bug!"));
}

void frmMain::WriteSuggestion()
{
    WriteToMaintainer(QStringLiteral("Suggestion or Comment About Kestrow"));
}

// Without a mail program the address and the subject are what the user can still use.
void frmMain::WriteToMaintainer(const QString &subject)
{
    const auto tell = [this, subject] {
        ShowMessage(this,
                    QStringLiteral("No mail program could be opened.\n\nWrite to %1 with the subject \"%2\".")
                        .arg(MaintainerMailAddress(), subject),
                    QMessageBox::Information);
    };
    if (!OpenWithDesktop(MailToMaintainer(subject), this, tell))
        tell();
}

// One players window; it asks the server for its table each time it opens.
void frmMain::ShowPlayers()
{
    if (!m_players) {
        m_players = new frmPlayers(*m_controller, this);
        m_players->Refresh();
    }
    m_players->show();
    m_players->raise();
    m_players->activateWindow();
}

void frmMain::SaveLog()
{
    const QString path = AskWhereToSaveLog(this, SuggestedLogPath(m_controller->IsConnected() ? m_server : QString()));
    if (path.isEmpty())
        return; // the user thought better of it
    if (const auto failure = SaveLogFile(path, txtGet->Text()))
        ShowMessage(this,
                    QStringLiteral("The log could not be saved to %1: %2.\n\nCheck that the folder is there, that "
                                   "you may write in it and that the disk has room, or choose another file.")
                        .arg(QDir::toNativeSeparators(path), *failure),
                    QMessageBox::Critical);
}

void frmMain::ClearLog()
{
    m_controller->ClearLog();
}

void frmMain::FindInLog()
{
    m_findBar->Open();
    LayOutControls();
}

// The design's face, or the system's fixed-width one so that tables line up; saved at close.
void frmMain::SetFixedWidthLog(bool fixedWidth)
{
    m_fixedWidthLog = fixedWidth;
    txtGet->setFont(fixedWidth ? FixedWidthLogFont() : ControlFont());
}

void frmMain::ShowAbout()
{
    if (!m_about)
        m_about = new frmAbout(this);
    m_about->show();
    m_about->raise();
    m_about->activateWindow();
}

void frmMain::ShowSavedServers()
{
    if (!m_serversWindow) {
        frmServers::Owner owner{
            [this] {
                return AddressAndPort{txtIP->text(), txtPort->text()};
            },
            [this]() -> std::optional<QString> {
                if (m_controller->IsConnected())
                    return QStringLiteral("Disconnect first: a server is picked while none is connected.");
                return std::nullopt;
            },
            [this](const SavedServer &server) { FillFromSavedServer(server); },
            [this](const QString &text, QMessageBox::Icon icon) { ShowMessage(m_serversWindow, text, icon); }};
        m_serversWindow = new frmServers(m_servers, owner, this);
    }
    m_serversWindow->show();
    m_serversWindow->raise();
    m_serversWindow->activateWindow();
}

// The last few servers used, at the top of the File menu, as the menu opens.
void frmMain::ShowRecentServers()
{
    qDeleteAll(std::exchange(m_recentEntries, {}));
    auto *menu = qobject_cast<QMenu *>(mnuServers->parent());
    const QList<SavedServer> recent = RecentServers(m_servers->Servers().Servers, 4);
    for (qsizetype index = 0; index < recent.size(); ++index) {
        const SavedServer server = recent[index];
        auto *entry = new QAction(QStringLiteral("&%1 %2").arg(index + 1).arg(
                                      QString(server.Name).replace(QLatin1Char('&'), QStringLiteral("&&"))),
                                  menu);
        entry->setObjectName(QStringLiteral("mnuRecent%1").arg(index + 1));
        entry->setEnabled(!m_controller->IsConnected());
        connect(entry, &QAction::triggered, this, [this, id = server.Id] {
            if (const auto used = m_servers->Use(id, QDateTime::currentMSecsSinceEpoch()))
                FillFromSavedServer(*used);
        });
        menu->insertAction(mnuServers, entry);
        m_recentEntries.append(entry);
    }
}

void frmMain::FillFromSavedServer(const SavedServer &server)
{
    if (m_controller->IsConnected())
        return;
    txtIP->setText(server.Address);
    txtPort->setText(server.Port);
    // Another server's password never stays in the box; a remembered one follows from the keyring.
    txtPassword->clear();
    m_password.clear();
    m_pickedServerId = server.RememberPassword ? server.Id : QString();
    txtPassword->setFocus();
}

void frmMain::FillSavedPassword(const QString &id, const QString &password)
{
    if (id != m_pickedServerId || m_controller->IsConnected() || !txtPassword->text().isEmpty())
        return;
    m_pickedServerId.clear();
    txtPassword->setText(password);
    m_password = password;
    cmdConnect->setFocus();
}

// The address, the port and the colours in effect, in one write: a close costs one lock and one
// sync, and a crash in the middle leaves the old settings, never half a scheme.
std::optional<QString> frmMain::SaveSettings(const SettingsLocation &file)
{
    const QList<SettingValue> address = {{MainSection, QStringLiteral("LastIP"), txtIP->text()},
                                         {MainSection, QStringLiteral("LastPort"), txtPort->text()}};
    const QList<SettingValue> window = {
        {MainSection, WindowWidthKey, QString::number(m_normalSize.width())},
        {MainSection, WindowHeightKey, QString::number(m_normalSize.height())},
        {MainSection, WindowMaximizedKey, SettingText(isMaximized())},
        {MainSection, FixedWidthLogKey, SettingText(m_fixedWidthLog)},
    };
    return WriteSettings(address + m_scheme->InEffect() + window, file);
}

void frmMain::SetDefaultButton(QPushButton *button)
{
    if (m_defaultButton)
        m_defaultButton->setDefault(false);
    m_defaultButton = button;
    m_defaultButton->setDefault(true);
}

void frmMain::keyPressEvent(QKeyEvent *event)
{
    if (ClickOnEnter(event, this, m_defaultButton)) {
        event->accept();
        return;
    }
    QMainWindow::keyPressEvent(event);
}

bool frmMain::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_client && event->type() == QEvent::Resize)
        LayOutControls();
    if (watched == txtSend && (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease))
        return HandleCommandBoxKey(static_cast<QKeyEvent *>(event));
    return QMainWindow::eventFilter(watched, event);
}

// Up and Down put an earlier or a later command sent in this run into the box; neither completes.
bool frmMain::StepThroughHistory(int keyCode)
{
    CommandHistory &history = m_controller->History();
    if (const auto text = keyCode == UpArrowKey ? history.Older() : history.Newer())
        txtSend->setText(*text);
    return true;
}

bool frmMain::HandleCommandBoxKey(QKeyEvent *event)
{
    const int keyCode = WindowsKeyCode(event->key(), event->modifiers());
    if (event->type() == QEvent::KeyPress) {
        if (keyCode == UpArrowKey || keyCode == DownArrowKey)
            return StepThroughHistory(keyCode);
        if (keyCode != 9)
            return false;
        // Tab accepts the suggestion: the caret goes behind it. It never moves the focus away.
        if (txtSend->hasSelectedText())
            txtSend->setCursorPosition(txtSend->selectionStart() + txtSend->selectionLength());
        return true;
    }
    // Holding a key down repeats its release too; complete once, when it is really let go.
    if (!event->isAutoRepeat() && CompletesOnRelease(keyCode))
        CompleteCommand(txtSend, m_commands);
    return false;
}
