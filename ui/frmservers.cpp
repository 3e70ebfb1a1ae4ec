#include "frmservers.h"

#include <QCheckBox>
#include <QDateTime>
#include <QDir>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScopedValueRollback>

#include <memory>
#include <utility>

namespace {

QString ItemText(const SavedServer &server)
{
    return QStringLiteral("%1    (%2:%3)").arg(server.Name, server.Address, server.Port);
}

template <typename Control> Control *Named(Control *control, const char *name)
{
    control->setObjectName(QLatin1String(name));
    return control;
}

} // namespace

void SplitPastedAddress(QLineEdit *address, QLineEdit *port)
{
    const auto split = [address, port] {
        if (const auto parts = SplitAddressAndPort(address->text())) {
            address->setText(parts->Address);
            port->setText(parts->Port);
        }
    };
    // The box's length before each change, shared by the handlers below and gone with them.
    const auto length = std::make_shared<qsizetype>(address->text().size());
    QObject::connect(address, &QLineEdit::textEdited, address, [length, split](const QString &text) {
        // More than one letter at once: a paste or a drop, not a key.
        const bool pasted = text.size() > *length + 1;
        *length = text.size();
        if (pasted)
            split();
    });
    QObject::connect(address, &QLineEdit::textChanged, address,
                     [length](const QString &text) { *length = text.size(); });
    QObject::connect(address, &QLineEdit::editingFinished, address, split);
}

frmServers::frmServers(ServerKeeper *keeper, Owner owner, QWidget *parent)
    : QWidget(parent, Qt::Tool), m_keeper(keeper), m_owner(std::move(owner))
{
    setObjectName(QStringLiteral("frmServers"));
    setWindowTitle(QStringLiteral("Saved Servers"));
    auto *grid = new QGridLayout(this);
    lstServers = Named(new QListWidget(this), "lstServers");
    grid->addWidget(lstServers, 0, 0, 6, 1);
    cmdUse = Named(new QPushButton(QStringLiteral("Use"), this), "cmdUse");
    cmdRename = Named(new QPushButton(QStringLiteral("Rename"), this), "cmdRename");
    cmdDelete = Named(new QPushButton(QStringLiteral("Delete"), this), "cmdDelete");
    grid->addWidget(cmdUse, 0, 1);
    grid->addWidget(cmdRename, 1, 1);
    grid->addWidget(cmdDelete, 2, 1);
    grid->addWidget(new QLabel(QStringLiteral("Name"), this), 6, 0);
    txtName = Named(new QLineEdit(this), "txtName");
    grid->addWidget(txtName, 7, 0);
    cmdSave = Named(new QPushButton(QStringLiteral("Save Current"), this), "cmdSave");
    grid->addWidget(cmdSave, 7, 1);
    chkRemember = Named(new QCheckBox(QStringLiteral("Remember the password"), this), "chkRemember");
    grid->addWidget(chkRemember, 8, 0, 1, 2);
    lblKeyring = Named(new QLabel(this), "lblKeyring");
    lblKeyring->setTextFormat(Qt::PlainText);
    lblKeyring->setWordWrap(true);
    grid->addWidget(lblKeyring, 9, 0, 1, 2);
    lblFile = Named(new QLabel(this), "lblFile");
    lblFile->setTextFormat(Qt::PlainText);
    lblFile->setWordWrap(true);
    grid->addWidget(lblFile, 10, 0, 1, 2);
    resize(480, 360);

    connect(lstServers, &QListWidget::currentRowChanged, this, &frmServers::ShowSelected);
    connect(lstServers, &QListWidget::itemActivated, this, &frmServers::UseSelected);
    connect(cmdUse, &QPushButton::clicked, this, &frmServers::UseSelected);
    connect(cmdSave, &QPushButton::clicked, this, &frmServers::SaveCurrent);
    connect(cmdRename, &QPushButton::clicked, this, &frmServers::RenameSelected);
    connect(cmdDelete, &QPushButton::clicked, this, &frmServers::DeleteSelected);
    connect(chkRemember, &QCheckBox::toggled, this, &frmServers::RememberToggled);
    connect(m_keeper, &ServerKeeper::Note, this, &frmServers::ShowNote);
    connect(m_keeper, &ServerKeeper::ListChanged, this, [this] { Refresh(); });
    Refresh();
}

void frmServers::showEvent(QShowEvent *event)
{
    Refresh();
    QWidget::showEvent(event);
}

void frmServers::Refresh(const QString &selectId)
{
    const QString keep = selectId.isEmpty() ? SelectedId() : selectId;
    const SavedServerList list = m_keeper->Servers();
    const QScopedValueRollback filling(m_filling, true);
    lstServers->clear();
    for (const SavedServer &server : list.Servers) {
        auto *item = new QListWidgetItem(ItemText(server), lstServers);
        item->setData(Qt::UserRole, server.Id);
        if (server.Id == keep)
            lstServers->setCurrentItem(item);
    }
    const QString where = QDir::toNativeSeparators(m_keeper->Path());
    lblFile->setText(where.isEmpty() ? QStringLiteral("Servers cannot be saved: the system names no folder for your "
                                                      "own settings.")
                     : list.Failure.isEmpty()
                         ? QStringLiteral("Saved in %1. Passwords are never kept there.").arg(where)
                         : QStringLiteral("%1 cannot be read whole: %2.%3")
                               .arg(where, list.Failure,
                                    list.Damaged ? QStringLiteral(" The next save keeps it as it is beside itself, as "
                                                                  "servers.ini.damaged.")
                                                 : QString()));
    ShowSelected();
}

QString frmServers::SelectedId() const
{
    const QListWidgetItem *item = lstServers->currentItem();
    return item ? item->data(Qt::UserRole).toString() : QString();
}

void frmServers::ShowSelected()
{
    const QString id = SelectedId();
    const SavedServerList list = m_keeper->Servers();
    const SavedServer *server = FindSavedServer(list.Servers, id);
    for (QWidget *control : {static_cast<QWidget *>(cmdUse), static_cast<QWidget *>(cmdRename),
                             static_cast<QWidget *>(cmdDelete), static_cast<QWidget *>(chkRemember)})
        control->setEnabled(server != nullptr);
    const bool refreshing = m_filling;
    const QScopedValueRollback filling(m_filling, true);
    chkRemember->setChecked(server && server->RememberPassword);
    if (server && !refreshing)
        txtName->setText(server->Name);
    lblKeyring->setText(id == m_noteId ? m_note : QString());
}

void frmServers::SayFailure(const QString &what, const std::optional<QString> &failure)
{
    if (failure)
        m_owner.Say(QStringLiteral("%1 could not be saved to %2: %3.\n\nCheck that you may write to this file and its "
                                   "folder, and that the disk is not full.")
                        .arg(what, QDir::toNativeSeparators(m_keeper->Path()), *failure),
                    QMessageBox::Critical);
}

void frmServers::SaveCurrent()
{
    const AddressAndPort current = m_owner.Current();
    if (current.Address.trimmed().isEmpty() || current.Port.trimmed().isEmpty()) {
        m_owner.Say(QStringLiteral("Fill in the address and the port of the server to save."), QMessageBox::Critical);
        return;
    }
    const ServerKeeper::Saved saved = m_keeper->Save(txtName->text(), current.Address, current.Port);
    if (!saved.Failure.isEmpty())
        return SayFailure(QStringLiteral("The server"), saved.Failure);
    Refresh(saved.Id);
}

void frmServers::UseSelected()
{
    const QString id = SelectedId();
    if (id.isEmpty())
        return;
    if (const auto why = m_owner.WhyNoPick()) {
        m_owner.Say(*why, QMessageBox::Information);
        return;
    }
    if (const auto server = m_keeper->Use(id, QDateTime::currentMSecsSinceEpoch()))
        m_owner.Fill(*server);
}

void frmServers::RenameSelected()
{
    const QString id = SelectedId();
    if (id.isEmpty())
        return;
    if (txtName->text().trimmed().isEmpty()) {
        m_owner.Say(QStringLiteral("Type the server's new name in the Name box."), QMessageBox::Critical);
        return;
    }
    SayFailure(QStringLiteral("The new name"), m_keeper->Rename(id, txtName->text()));
}

void frmServers::DeleteSelected()
{
    const QString id = SelectedId();
    if (!id.isEmpty())
        SayFailure(QStringLiteral("The list without the server"), m_keeper->Delete(id));
}

void frmServers::RememberToggled(bool remember)
{
    if (m_filling)
        return;
    const QString id = SelectedId();
    if (!id.isEmpty())
        SayFailure(QStringLiteral("The tick"), m_keeper->SetRememberPassword(id, remember));
}

void frmServers::ShowNote(const QString &id, const QString &text)
{
    m_noteId = id;
    m_note = text;
    if (id == SelectedId())
        lblKeyring->setText(text);
}
