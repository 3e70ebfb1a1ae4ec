/*
 * Shows a server's player table in a sortable list and turns the selected row into kick, ban, say
 * or copy actions. ConsoleController delivers a table to ShowTable, which keeps a copy in m_table
 * and fills the list with cells that remember their row's index there. SelectedRow follows that
 * index back, so the actions work on the stored row and not on the cell text. UpdateActions must
 * run after a change of table, selection or connection, since it decides which buttons are
 * enabled. Commands go out through SendAll, and results are reported on the status label through
 * Tell.
 */
#include "frmplayers.h"

#include "ansi.h"
#include "consolecontroller.h"
#include "messages.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// The two values a cell carries besides its text: its row's index in m_table.rows, which sorting
// the list does not change, and the key that PlayerItem compares.
constexpr int RowIndexRole = Qt::UserRole;
constexpr int SortRole = Qt::UserRole + 1;
constexpr int FreeSlotId = 65535;
constexpr int DefaultBanMinutes = 60;
constexpr int LongestBanMinutes = 525600; // a year

// Server text for a cell or a question: a control character in a name shows as a mark.
QString Shown(const QByteArray &bytes)
{
    // Tabs, line breaks and the escape character are among those replaced, so a name cannot split
    // a cell or a question over several lines. Code that needs the text unaltered, such as
    // CopyUniqueId, calls FromServerText directly.
    QString text = FromServerText(bytes);
    for (QChar &c : text) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            c = QChar::ReplacementCharacter;
    }
    return text;
}

QString Number(std::optional<int> value)
{
    return value ? QString::number(*value) : QString();
}

// Gives m:ss below an hour and h:mm:ss from there on: 65 seconds become "1:05" and 3725 become
// "1:02:05". The minutes are padded to two digits only when hours stand before them. An unknown
// time gives empty text, while zero seconds give "0:00".
QString Duration(std::optional<int> seconds)
{
    if (!seconds)
        return {};
    const int hours = *seconds / 3600;
    const QString minutesAndSeconds = QStringLiteral("%1:%2")
                                          .arg(*seconds / 60 % 60, hours ? 2 : 1, 10, QLatin1Char('0'))
                                          .arg(*seconds % 60, 2, 10, QLatin1Char('0'));
    return hours ? QString::number(hours) + QLatin1Char(':') + minutesAndSeconds : minutesAndSeconds;
}

// Sorts by the key it holds, numbers as numbers; an empty cell after every filled one.
class PlayerItem : public QTableWidgetItem
{
public:
    using QTableWidgetItem::QTableWidgetItem;
    bool operator<(const QTableWidgetItem &other) const override
    {
        const QVariant mine = data(SortRole);
        const QVariant theirs = other.data(SortRole);
        // With one key missing, the filled cell is the smaller; with both missing the answer is
        // false, as sorting needs for equal items.
        if (!mine.isValid() || !theirs.isValid())
            return mine.isValid();
        // Compared as text, 10 would come before 9. SortKey has to store its numbers as qlonglong
        // for this test to hold; another integer type would fall through to the text comparison.
        if (mine.typeId() == QMetaType::LongLong && theirs.typeId() == QMetaType::LongLong)
            return mine.toLongLong() < theirs.toLongLong();
        return mine.toString().compare(theirs.toString(), Qt::CaseInsensitive) < 0;
    }
};

// The sort key can differ from the cell's text: "slot 12" sorts as the number 12, and a time sorts
// by its seconds. An invalid QVariant stands for an empty cell, which PlayerItem recognises by
// isValid().
QVariant SortKey(const PlayerRow &row, frmPlayers::Column column)
{
    const auto number = [](std::optional<int> value) { return value ? QVariant(qlonglong(*value)) : QVariant(); };
    switch (column) {
    case frmPlayers::ColUserId:
        return number(row.userId ? row.userId : row.slot);
    case frmPlayers::ColTime:
        return number(row.secondsConnected);
    case frmPlayers::ColPing:
        return number(row.ping);
    default:
        break;
    }
    const QString text = PlayerCellText(row, column);
    return text.isEmpty() ? QVariant() : QVariant(text);
}

// Names the client in the kick and ban questions, with the user id if there is one, otherwise the
// slot, otherwise the name alone.
QString Describe(const PlayerRow &row)
{
    if (row.userId)
        return QStringLiteral("%1 (user id %2)").arg(Shown(row.name)).arg(*row.userId);
    if (row.slot)
        return QStringLiteral("%1 (slot %2)").arg(Shown(row.name)).arg(*row.slot);
    return Shown(row.name);
}

} // namespace

QString PlayerCellText(const PlayerRow &row, frmPlayers::Column column)
{
    switch (column) {
    case frmPlayers::ColName:
        return Shown(row.name);
    case frmPlayers::ColUserId:
        // Xash3D's tables number their rows by slot only.
        return row.userId ? Number(row.userId) : (row.slot ? QStringLiteral("slot %1").arg(*row.slot) : QString());
    case frmPlayers::ColUniqueId:
        return row.bot ? QString() : Shown(row.uniqueId);
    case frmPlayers::ColTime:
        return Duration(row.secondsConnected);
    case frmPlayers::ColPing:
        return Number(row.ping);
    case frmPlayers::ColAddress:
        return row.bot ? QString() : Shown(row.address);
    case frmPlayers::ColKind:
        // Relays are tested before bots, because a relay can carry the bot flag too and would
        // otherwise show as "Bot". A state other than "active" takes the place of "Player"; an
        // empty one counts as active.
        if (IsRelay(row))
            return row.bot ? QStringLiteral("SourceTV") : QStringLiteral("HLTV");
        if (row.bot)
            return QStringLiteral("Bot");
        if (!row.state.isEmpty() && row.state != "active")
            return Shown(row.state);
        return QStringLiteral("Player");
    case frmPlayers::ColumnCount:
        break;
    }
    return {};
}

bool ShowsAsPlayer(const PlayerRow &row)
{
    // A row without a user id passes as well, since an empty optional is unequal to any number.
    // Rows known by slot alone therefore stay in the list.
    return row.userId != FreeSlotId;
}

// The controls must exist before ConnectHandlers uses them, and the handlers are connected before
// table reading is switched on, so that no table arrives unheard. The destructor switches the
// reading off again.
frmPlayers::frmPlayers(ConsoleController &controller, QWidget *parent)
    : QWidget(parent), m_controller(controller), m_controllerAlive(&controller)
{
    setObjectName(QStringLiteral("frmPlayers"));
    setWindowFlag(Qt::Window);
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Players"));
    BuildControls();
    ConnectHandlers();
    m_controller.ReadPlayerTables(true);
    UpdateActions();
}

frmPlayers::~frmPlayers()
{
    // m_controller is a plain reference and cannot tell whether its object still exists; the
    // QPointer becomes null when the controller is destroyed, and the call is then skipped.
    if (m_controllerAlive)
        m_controller.ReadPlayerTables(false);
}

void frmPlayers::BuildControls()
{
    lstPlayers = new QTableWidget(0, ColumnCount, this);
    lstPlayers->setObjectName(QStringLiteral("lstPlayers"));
    // The labels follow the order of the Column enum, whose values are used as column numbers; a
    // new column needs its label at the same place here.
    lstPlayers->setHorizontalHeaderLabels({QStringLiteral("Name"), QStringLiteral("User id"),
                                           QStringLiteral("Unique id"), QStringLiteral("Time"), QStringLiteral("Ping"),
                                           QStringLiteral("Address"), QStringLiteral("Kind")});
    lstPlayers->setSelectionBehavior(QAbstractItemView::SelectRows);
    // SelectedRow takes the first selected item as the whole answer, which relies on one complete
    // row being selected at a time.
    lstPlayers->setSelectionMode(QAbstractItemView::SingleSelection);
    lstPlayers->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lstPlayers->verticalHeader()->hide();
    lstPlayers->horizontalHeader()->setStretchLastSection(true);
    lstPlayers->setSortingEnabled(true);

    const auto button = [this](const QString &text, const char *name) {
        auto *created = new QPushButton(text, this);
        created->setObjectName(QLatin1String(name));
        return created;
    };
    cmdRefresh = button(QStringLiteral("Refresh"), "cmdRefresh");
    cmdRefresh->setToolTip(QStringLiteral("Ask the server for its table again (F5)"));
    cmdKick = button(QStringLiteral("Kick..."), "cmdKick");
    cmdBan = button(QStringLiteral("Ban..."), "cmdBan");
    txtMinutes = new QSpinBox(this);
    txtMinutes->setObjectName(QStringLiteral("txtMinutes"));
    txtMinutes->setRange(0, LongestBanMinutes);
    txtMinutes->setValue(DefaultBanMinutes);
    txtMinutes->setSuffix(QStringLiteral(" min"));
    // Qt shows this text in place of the number at the spin box's minimum, here 0. Ban reads the
    // same 0 as a ban for good, so the minimum has to stay 0.
    txtMinutes->setSpecialValueText(QStringLiteral("for good"));
    cmdCopyId = button(QStringLiteral("Copy unique id"), "cmdCopyId");
    txtMessage = new QLineEdit(this);
    txtMessage->setObjectName(QStringLiteral("txtMessage"));
    txtMessage->setPlaceholderText(QStringLiteral("A message to everyone on the server"));
    cmdSay = button(QStringLiteral("Say"), "cmdSay");
    lblStatus = new QLabel(QStringLiteral("Asking the server for its table..."), this);
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    // The label also shows text that came from the server, such as a copied id; plain format keeps
    // QLabel from reading it as markup.
    lblStatus->setTextFormat(Qt::PlainText);
    lblStatus->setWordWrap(true);

    auto *actions = new QHBoxLayout;
    for (QWidget *control : std::initializer_list<QWidget *>{cmdRefresh, cmdKick, cmdBan, txtMinutes, cmdCopyId})
        actions->addWidget(control);
    actions->addStretch();
    auto *message = new QHBoxLayout;
    message->addWidget(txtMessage, 1);
    message->addWidget(cmdSay);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(lstPlayers, 1);
    layout->addLayout(actions);
    layout->addLayout(message);
    layout->addWidget(lblStatus);
    resize(720, 420);
}

void frmPlayers::ConnectHandlers()
{
    auto *refresh = new QShortcut(QKeySequence(Qt::Key_F5), this);
    connect(refresh, &QShortcut::activated, this, &frmPlayers::Refresh);
    connect(cmdRefresh, &QPushButton::clicked, this, &frmPlayers::Refresh);
    connect(cmdKick, &QPushButton::clicked, this, &frmPlayers::Kick);
    connect(cmdBan, &QPushButton::clicked, this, &frmPlayers::Ban);
    connect(cmdCopyId, &QPushButton::clicked, this, &frmPlayers::CopyUniqueId);
    connect(cmdSay, &QPushButton::clicked, this, &frmPlayers::Say);
    connect(txtMessage, &QLineEdit::returnPressed, this, &frmPlayers::Say);
    connect(lstPlayers, &QTableWidget::itemSelectionChanged, this, &frmPlayers::UpdateActions);
    connect(&m_controller, &ConsoleController::PlayerTableRead, this, &frmPlayers::ShowTable);
    // Connect and Disconnect empty the log: a table of the server before is no longer the one there.
    connect(&m_controller, &ConsoleController::LogCleared, this, &frmPlayers::ForgetTable);
    // Unlike a cleared log, an ended session leaves the table on view; only the actions that need
    // a connection are disabled.
    connect(&m_controller, &ConsoleController::SessionEnded, this, &frmPlayers::UpdateActions);
}

void frmPlayers::Refresh()
{
    if (!m_controller.IsConnected())
        return Tell(QStringLiteral("Not connected: connect to the server in the console window, then refresh (F5)."));
    // The waiting text is set only after a successful send, because SendAll has otherwise already
    // put its reason on the label.
    if (SendAll({{"status"}, {}}))
        Tell(QStringLiteral("Asking the server for its table..."));
}

// The selection stays on the same client across a refresh, found by its user id or slot.
void frmPlayers::ShowTable(const PlayerTable &table)
{
    // The user id, or else the slot, or -1 for a row with neither. The check for keptId >= 0
    // further down keeps two rows without a number from being taken for the same client.
    const auto idOf = [](const PlayerRow &row) { return row.userId ? row.userId.value_or(-1) : row.slot.value_or(-1); };
    const PlayerRow *selected = SelectedRow();
    // The number is copied out now because selected points into m_table, which the next statement
    // replaces.
    const int keptId = selected ? idOf(*selected) : -1;
    m_table = table;
    m_kind = ServerKindOf(table.format);
    // Sorting is off while the rows are filled: with it on, setting an item could move its row,
    // and the remaining cells would land in the wrong one.
    lstPlayers->setSortingEnabled(false);
    lstPlayers->clearContents();
    lstPlayers->setRowCount(0);
    int bots = 0;
    qsizetype keptIndex = -1;
    for (qsizetype index = 0; index < table.rows.size(); ++index) {
        const PlayerRow &row = table.rows.at(index);
        if (!ShowsAsPlayer(row))
            continue;
        // The condition covers both tests, so a relay that is also flagged as a bot counts once.
        // Free slots were skipped above and are not counted.
        bots += row.bot || IsRelay(row) ? 1 : 0;
        const int shownRow = lstPlayers->rowCount();
        lstPlayers->insertRow(shownRow);
        for (int column = 0; column < ColumnCount; ++column) {
            auto *item = new PlayerItem(PlayerCellText(row, Column(column)));
            item->setData(SortRole, SortKey(row, Column(column)));
            item->setData(RowIndexRole, qlonglong(index));
            lstPlayers->setItem(shownRow, column, item);
        }
        if (keptId >= 0 && idOf(row) == keptId)
            keptIndex = index;
    }
    lstPlayers->setSortingEnabled(true);
    // Turning sorting back on may have reordered the rows, so the kept client is looked up by its
    // stored index. If it is gone, keptIndex is still -1, which no cell holds, and nothing is
    // selected.
    for (int row = 0; row < lstPlayers->rowCount(); ++row) {
        if (lstPlayers->item(row, ColName)->data(RowIndexRole).toLongLong() == keptIndex)
            lstPlayers->selectRow(row);
    }
    const int shown = lstPlayers->rowCount();
    Tell(shown == 0 ? QStringLiteral("Nobody is on the server.")
                    : QStringLiteral("%1 on the server, %2 of them bots or relays.").arg(shown).arg(bots));
    // Called even though selecting a row triggers it too: with nothing to select there may be no
    // signal, yet m_kind and the rows have changed.
    UpdateActions();
}

void frmPlayers::ForgetTable()
{
    m_table = {};
    // Without a kind, Kick and Ban return at once, and Say falls back to the rules it uses before
    // the first table.
    m_kind.reset();
    lstPlayers->clearContents();
    lstPlayers->setRowCount(0);
    Tell(QStringLiteral("The table is gone with the session it came from: refresh (F5) once connected."));
    UpdateActions();
}

void frmPlayers::UpdateActions()
{
    const PlayerRow *row = SelectedRow();
    // acting implies a row and a known kind, so the ban test below may dereference both. Copying
    // needs no connection and depends on the row alone.
    const bool acting = row && m_kind && m_controller.IsConnected();
    cmdKick->setEnabled(acting);
    cmdBan->setEnabled(acting && BanTarget(*m_kind, *row) != BanBy::Nothing);
    txtMinutes->setEnabled(cmdBan->isEnabled());
    cmdCopyId->setEnabled(row && !row->bot && !row->uniqueId.isEmpty());
    cmdSay->setEnabled(m_controller.IsConnected());
}

// Returns null with nothing selected or an index outside m_table. The range check matters in
// ForgetTable, which empties m_table before it removes the cells. The pointer is good only until
// m_table is next assigned.
const PlayerRow *frmPlayers::SelectedRow() const
{
    const QList<QTableWidgetItem *> items = lstPlayers->selectedItems();
    if (items.isEmpty())
        return nullptr;
    const qsizetype index = items.first()->data(RowIndexRole).toLongLong();
    return index >= 0 && index < m_table.rows.size() ? &m_table.rows.at(index) : nullptr;
}

void frmPlayers::Kick()
{
    const PlayerRow *row = SelectedRow();
    if (!row || !m_kind)
        return;
    const PlayerRow target = *row; // a table read while the question is open replaces the rows
    const PlayerCommands commands = KickCommands(*m_kind, target);
    // A refusal is shown instead of the question, so the user is not asked to confirm something
    // that cannot be sent.
    if (!commands.refusal.isEmpty())
        return ShowMessage(this, commands.refusal, QMessageBox::Warning);
    if (!AskQuestion(this, QStringLiteral("Kick %1 from the server?").arg(Describe(target))))
        return;
    // Refresh runs only after every command was sent; otherwise its status text would replace the
    // reason SendAll gave.
    if (SendAll(commands))
        Refresh();
}

void frmPlayers::Ban()
{
    const PlayerRow *row = SelectedRow();
    if (!row || !m_kind)
        return;
    // The row, the minutes and the commands are all fixed before the question opens, so what is
    // sent matches what the user confirmed, even if a new table arrives meanwhile.
    const PlayerRow target = *row;
    const int minutes = txtMinutes->value();
    const PlayerCommands commands = BanCommands(*m_kind, target, minutes);
    if (!commands.refusal.isEmpty())
        return ShowMessage(this, commands.refusal, QMessageBox::Warning);
    const QString length = minutes == 0 ? QStringLiteral("for good") : QStringLiteral("for %1 minutes").arg(minutes);
    const QString by = BanTarget(*m_kind, target) == BanBy::UniqueId
                           ? QStringLiteral("by the account's unique id")
                           : QStringLiteral("by address (%1)").arg(QString::fromLatin1(BanAddress(target.address)));
    const QString kept = minutes == 0 ? QStringLiteral("The ban is written to the server's ban file.")
                                      : QStringLiteral("A timed ban lasts until the server restarts at most: the "
                                                       "servers write only bans for good to their ban files.");
    if (!AskQuestion(this, QStringLiteral("Ban %1 %2, %3?\n\n%4").arg(Describe(target), length, by, kept)))
        return;
    if (SendAll(commands))
        Refresh();
}

void frmPlayers::Say()
{
    // Enter in the message field calls this too, and that field stays enabled without a
    // connection, so the disabled Say button is not enough.
    if (!m_controller.IsConnected())
        return Tell(QStringLiteral("Not connected: nothing was said."));
    // Before any table the engine is not known: the strictest rules apply.
    const PlayerCommands commands =
        SayCommands(m_kind.value_or(ServerKind::Cs2), m_controller.CommandBytes(txtMessage->text()));
    if (!commands.refusal.isEmpty())
        return Tell(commands.refusal);
    // The message is cleared only once it is sent; after a refusal or a failed send it stays in
    // the field to be corrected or tried again.
    if (SendAll(commands))
        txtMessage->clear();
}

void frmPlayers::CopyUniqueId()
{
    const PlayerRow *row = SelectedRow();
    if (!row)
        return;
    // The clipboard gets the id as the server gave it, while the status line shows it with control
    // characters replaced.
    QGuiApplication::clipboard()->setText(FromServerText(row->uniqueId));
    Tell(QStringLiteral("Copied %1.").arg(Shown(row->uniqueId)));
}

// Each command as its own request, until one is not sent; the log says why, or the window does.
bool frmPlayers::SendAll(const PlayerCommands &commands)
{
    for (const QByteArray &command : commands.commands) {
        switch (m_controller.SendOwn(command)) {
        case ConsoleController::SendAnswer::Sent:
            // Goes on to the next command of the loop. A failure returns at once: commands already
            // sent are not taken back, and later ones are not tried. An empty list counts as
            // success.
            continue;
        case ConsoleController::SendAnswer::EmptyPassword:
            Tell(QStringLiteral("Nothing was sent: the password box of the console window is empty."));
            return false;
        case ConsoleController::SendAnswer::Withheld:
            Tell(QStringLiteral("Not sent: the console's log says why."));
            return false;
        }
    }
    return true;
}

void frmPlayers::Tell(const QString &text)
{
    lblStatus->setText(text);
}
