#pragma once

#include "passwordstore.h"
#include "savedservers.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

// What a program does with its saved servers over time, without widgets: saving, renaming,
// deleting and picking them, and the passwords a user asked to be remembered. A password goes to
// the keyring only once the server has taken it, and only for a server whose box is ticked; it is
// never in the servers' file. Every change reads the file afresh, so that another program's
// change is kept.
class ServerKeeper : public QObject
{
    Q_OBJECT

public:
    // path gives the servers' file at the moment of each change (SavedServersPath of the settings).
    ServerKeeper(std::function<QString()> path, QObject *parent);

    SavedServerList Servers() const;
    QString Path() const { return m_path(); }

    // Saves a server under the name (its address and port when empty), or gives the one saved
    // with this address and port the name; the server's Id, or why it could not be saved.
    struct Saved {
        QString Id;
        QString Failure;
    };
    Saved Save(const QString &name, const QString &address, const QString &port);
    std::optional<QString> Rename(const QString &id, const QString &name);
    // Its remembered password leaves the keyring with it.
    std::optional<QString> Delete(const QString &id);
    // Ticked: the keyring is asked first, and only where it answers is the tick kept (Note says
    // what became of it). Unticked: the password leaves the keyring.
    std::optional<QString> SetRememberPassword(const QString &id, bool remember);
    // The server picked: it becomes the first of the recent ones, and a remembered password is
    // read from the keyring (PasswordRead, or Note when it cannot be).
    std::optional<SavedServer> Use(const QString &id, qint64 nowMs);

    // The session's side. Connecting: which saved server this is, if any, and the protocol it
    // last spoke, as the session's first guess.
    RconProtocol Connecting(const QString &address, const QString &port);
    void PasswordTaken(const QString &password);
    void ProtocolFound(RconProtocol protocol);
    // A silence or a refusal: the protocol last found may be wrong, and the next Connect probes
    // both again.
    void ProtocolInDoubt();
    void Disconnected();

    PasswordStore &Passwords() { return m_passwords; }

signals:
    void PasswordRead(const QString &id, const QString &password);
    // What became of the server's password, for beside its box: in words for the user.
    void Note(const QString &id, const QString &text);
    void ListChanged();
    // A change made by the session's side could not be saved; why, in words for the user.
    void SaveFailed(const QString &why);

private:
    std::optional<QString> Change(const std::function<void(QList<SavedServer> &)> &change);
    std::optional<QString> ChangeServer(const QString &id, const std::function<void(SavedServer &)> &change);
    void KeyringAnswered(const PasswordStore::Answer &answer);
    void StoreTakenPassword();
    QString ConnectedId() const;

    std::function<QString()> m_path;
    PasswordStore m_passwords{this};
    // The server of the session, saved before it or since: its saved Id is looked up each time.
    AddressAndPort m_connected;
    QString m_takenPassword;  // what that server took in this session; only ever in memory
    QString m_storedPassword; // what went to the keyring for it in this session
    QStringList m_asking;     // Ids whose tick waits for the keyring's first answer
};
