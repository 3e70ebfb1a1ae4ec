#pragma once

#include "serverkeeper.h"

#include <QMessageBox>
#include <QWidget>

#include <functional>
#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

// An "address:port" pasted into the address box (or left there) goes into the two boxes: the
// address stays, the port goes to its box. Typing is left alone, a colon at a time.
void SplitPastedAddress(QLineEdit *address, QLineEdit *port);

// The saved servers, as both programs show them: pick one to fill the window's server boxes,
// save the boxes' server, rename or delete one, and tick whether its password is remembered in
// the system's keyring.
class frmServers : public QWidget
{
    Q_OBJECT

public:
    // What the window that opened this one gives it.
    struct Owner {
        // The address and port in its boxes.
        std::function<AddressAndPort()> Current;
        // Why no server can be picked now (connected, polling), or nothing.
        std::function<std::optional<QString>()> WhyNoPick;
        // Fills its boxes with the server picked.
        std::function<void(const SavedServer &)> Fill;
        // Its message box.
        std::function<void(const QString &, QMessageBox::Icon)> Say;
    };
    frmServers(ServerKeeper *keeper, Owner owner, QWidget *parent);

    // Lists the servers as the file holds them now, the one with this Id selected (else the one
    // selected before).
    void Refresh(const QString &selectId = {});

protected:
    void showEvent(QShowEvent *event) override;

private:
    QString SelectedId() const;
    void ShowSelected();
    void SaveCurrent();
    void UseSelected();
    void RenameSelected();
    void DeleteSelected();
    void RememberToggled(bool remember);
    void ShowNote(const QString &id, const QString &text);
    void SayFailure(const QString &what, const std::optional<QString> &failure);

    ServerKeeper *m_keeper;
    Owner m_owner;
    QString m_noteId; // the server lblKeyring speaks of
    QString m_note;
    bool m_filling = false;

    QListWidget *lstServers = nullptr;
    QLineEdit *txtName = nullptr;
    QPushButton *cmdUse = nullptr;
    QPushButton *cmdSave = nullptr;
    QPushButton *cmdRename = nullptr;
    QPushButton *cmdDelete = nullptr;
    QCheckBox *chkRemember = nullptr;
    QLabel *lblKeyring = nullptr;
    QLabel *lblFile = nullptr;
};
