#pragma once

#include "playercommands.h"
#include "playertable.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class ConsoleController;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTableWidget;

// The players window: the connected server's own player table, read from its `status`, on
// demand (F5) and with every table the console reads (Auto-Status's polls among them); kick, ban
// and say sent as the server's engine has them, each shown in the console's log as it goes. It
// closes for good: the console window makes a new one when asked again.
class frmPlayers : public QWidget
{
    Q_OBJECT

public:
    // The table's columns, left to right.
    enum Column { ColName, ColUserId, ColUniqueId, ColTime, ColPing, ColAddress, ColKind, ColumnCount };

    frmPlayers(ConsoleController &controller, QWidget *parent);
    ~frmPlayers() override;

    // Asks the server for its table; the answer fills the window when it comes.
    void Refresh();

private:
    void BuildControls();
    void ConnectHandlers();
    void ShowTable(const PlayerTable &table);
    void ForgetTable();
    void UpdateActions();
    const PlayerRow *SelectedRow() const;
    void Kick();
    void Ban();
    void Say();
    void CopyUniqueId();
    bool SendAll(const PlayerCommands &commands);
    void Tell(const QString &text);

    ConsoleController &m_controller;
    // The console window may take its controller down before this window when both close.
    QPointer<ConsoleController> m_controllerAlive;
    PlayerTable m_table;
    std::optional<ServerKind> m_kind;

    QTableWidget *lstPlayers = nullptr;
    QLabel *lblStatus = nullptr;
    QPushButton *cmdRefresh = nullptr;
    QPushButton *cmdKick = nullptr;
    QPushButton *cmdBan = nullptr;
    QSpinBox *txtMinutes = nullptr;
    QPushButton *cmdCopyId = nullptr;
    QLineEdit *txtMessage = nullptr;
    QPushButton *cmdSay = nullptr;
};

// What the window shows of a row in a column, and the key it sorts that column by.
QString PlayerCellText(const PlayerRow &row, frmPlayers::Column column);
// Whether a row stands for a client at all: CS2 lists its free slots (user id 65535) too.
bool ShowsAsPlayer(const PlayerRow &row);
