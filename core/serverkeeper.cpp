/*
 * Changes the saved servers' file on behalf of the windows and the session, and keeps the keyring
 * in step with it. Edits pass through Change, directly or by way of ChangeServer, which narrows
 * them to one Id. On the session's side, Connecting sets m_connected, ConnectedId turns it into a
 * saved Id when one is needed, and Disconnected clears it with both passwords. Answers from the
 * keyring come back through KeyringAnswered, where m_asking tells a read begun by a tick from one
 * begun by Use.
 */
#include "serverkeeper.h"

#include <QDateTime>

#include <utility>

namespace {

qint64 NowMs()
{
    return QDateTime::currentMSecsSinceEpoch();
}

} // namespace

ServerKeeper::ServerKeeper(std::function<QString()> path, QObject *parent) : QObject(parent), m_path(std::move(path))
{
    connect(&m_passwords, &PasswordStore::Answered, this, &ServerKeeper::KeyringAnswered);
}

SavedServerList ServerKeeper::Servers() const
{
    return ReadSavedServers(m_path());
}

std::optional<QString> ServerKeeper::Change(const std::function<void(QList<SavedServer> &)> &change)
{
    const auto failure = ChangeSavedServers(m_path(), change);
    // Sent after a failed save too, so that a listener reading Servers() again shows what the file
    // really holds.
    emit ListChanged();
    return failure;
}

std::optional<QString> ServerKeeper::ChangeServer(const QString &id, const std::function<void(SavedServer &)> &change)
{
    bool found = false;
    const auto failure = Change([&](QList<SavedServer> &servers) {
        for (SavedServer &server : servers) {
            if (server.Id == id) {
                change(server);
                found = true;
            }
        }
    });
    // found also stays false when the file failed before the callback ran, so the missing Id is
    // blamed only where there is no failure to report.
    if (!failure && !found)
        return QStringLiteral("the server is no longer saved (another window deleted it)");
    return failure;
}

ServerKeeper::Saved ServerKeeper::Save(const QString &name, const QString &address, const QString &port)
{
    // A blank name becomes address and port: " play " and "27015" give "play:27015". Any other
    // name is kept as given, its outer blanks included.
    const QString given = name.trimmed().isEmpty() ? address.trimmed() + QLatin1Char(':') + port.trimmed() : name;
    QString id;
    const auto failure = Change([&](QList<SavedServer> &servers) {
        if (const SavedServer *same = FindSavedServer(servers, address, port)) {
            // The search gives a const pointer into the list, and its distance from constData() is
            // the index: 2 for the third server. Indexing the non-const list then gives an entry
            // that may be written.
            SavedServer &server = servers[same - servers.constData()];
            server.Name = given;
            server.LastUsedMs = NowMs();
            id = server.Id;
            return;
        }
        SavedServer server;
        server.LastUsedMs = NowMs(); // saved from the boxes: the server in use
        server.Id = id = NewServerId();
        server.Name = given;
        server.Address = address.trimmed();
        server.Port = port.trimmed();
        servers.append(server);
    });
    // The callback may have set id before the write failed; it is dropped, as the file holds no
    // such change.
    if (failure)
        return {{}, *failure};
    return {id, {}};
}

std::optional<QString> ServerKeeper::Rename(const QString &id, const QString &name)
{
    return ChangeServer(id, [&name](SavedServer &server) { server.Name = name; });
}

std::optional<QString> ServerKeeper::Delete(const QString &id)
{
    // Read before the change, since nothing tells whether a password was remembered once the entry
    // is gone.
    const SavedServerList before = Servers();
    const SavedServer *server = FindSavedServer(before.Servers, id);
    const bool remembered = server && server->RememberPassword;
    const auto failure = Change(
        [&id](QList<SavedServer> &servers) { servers.removeIf([&id](const SavedServer &s) { return s.Id == id; }); });
    // The keyring is touched only after the file has let the server go, so a failed delete leaves
    // both server and password. An Id that is not in the list removes nothing and is no failure.
    if (failure)
        return failure;
    if (remembered)
        m_passwords.Remove(id);
    return std::nullopt;
}

std::optional<QString> ServerKeeper::SetRememberPassword(const QString &id, bool remember)
{
    if (!remember) {
        // Withdraws a tick still waiting for the keyring: its answer no longer finds the Id here
        // and so cannot set RememberPassword after the user has cleared it.
        m_asking.removeAll(id);
        const auto failure = ChangeServer(id, [](SavedServer &server) { server.RememberPassword = false; });
        m_passwords.Remove(id); // removed even where the file could not say so
        // Otherwise a new tick in the same session would find the taken password equal to the
        // stored one, and StoreTakenPassword would skip the write.
        if (id == ConnectedId())
            m_storedPassword.clear();
        return failure;
    }
    // The tick counts once the keyring has answered at all: a read of what it holds for the server.
    if (!m_asking.contains(id))
        m_asking.append(id);
    // The Id must be in m_asking before this read, or its answer would be handled as one to Use
    // and the tick never saved.
    m_passwords.Read(id);
    emit Note(id, QStringLiteral("Asking the keyring..."));
    return std::nullopt;
}

std::optional<SavedServer> ServerKeeper::Use(const QString &id, qint64 nowMs)
{
    // Filled inside the callback, so it holds the server even when only the writing back fails; it
    // stays empty when the Id is gone or the callback never ran.
    std::optional<SavedServer> used;
    const auto failure = ChangeServer(id, [&](SavedServer &server) {
        server.LastUsedMs = nowMs;
        used = server;
    });
    if (!used) {
        if (failure)
            emit SaveFailed(*failure);
        return std::nullopt;
    }
    if (failure)
        emit SaveFailed(*failure); // picked all the same: only its place among the recent ones is lost
    if (used->RememberPassword)
        m_passwords.Read(id);
    return used;
}

RconProtocol ServerKeeper::Connecting(const QString &address, const QString &port)
{
    const AddressAndPort connecting{address.trimmed(), port.trimmed()};
    // A password belongs to the server that took it, so both are dropped when the address or port
    // differs. "Play" and "play" with the same port count as one server.
    if (connecting.Address.compare(m_connected.Address, Qt::CaseInsensitive) != 0 ||
        connecting.Port != m_connected.Port) {
        m_takenPassword.clear();
        m_storedPassword.clear();
    }
    // Set even when no saved server matches, so that one saved during the session is still found
    // by ConnectedId.
    m_connected = connecting;
    const SavedServerList list = Servers();
    const SavedServer *server = FindSavedServer(list.Servers, address, port);
    if (!server)
        return RconProtocol::Unknown;
    // A server connected to is one used, however it came into the boxes.
    const RconProtocol guess = server->LastProtocol;
    if (const auto failure = ChangeServer(server->Id, [](SavedServer &s) { s.LastUsedMs = NowMs(); }))
        emit SaveFailed(*failure);
    return guess;
}

QString ServerKeeper::ConnectedId() const
{
    if (m_connected.Address.isEmpty())
        return {};
    const SavedServerList list = Servers();
    const SavedServer *server = FindSavedServer(list.Servers, m_connected.Address, m_connected.Port);
    return server ? server->Id : QString();
}

void ServerKeeper::PasswordTaken(const QString &password)
{
    if (m_connected.Address.isEmpty() || password.isEmpty())
        return;
    // Kept whether or not the box is ticked: a tick made later in the session can then store it
    // without a new connection.
    m_takenPassword = password;
    StoreTakenPassword();
}

void ServerKeeper::StoreTakenPassword()
{
    if (m_takenPassword.isEmpty() || m_takenPassword == m_storedPassword)
        return;
    const QString id = ConnectedId();
    const SavedServerList list = Servers();
    const SavedServer *server = FindSavedServer(list.Servers, id);
    if (!server || !server->RememberPassword)
        return;
    // Noted before the write is asked for, so that a failed answer can clear it again.
    m_storedPassword = m_takenPassword;
    m_passwords.Write(id, m_takenPassword);
}

void ServerKeeper::ProtocolFound(RconProtocol protocol)
{
    const QString id = ConnectedId();
    const SavedServerList list = Servers();
    const SavedServer *server = FindSavedServer(list.Servers, id);
    // A protocol already on file causes no rewrite and no ListChanged.
    if (!server || server->LastProtocol == protocol)
        return;
    if (const auto failure = ChangeServer(id, [protocol](SavedServer &s) { s.LastProtocol = protocol; }))
        emit SaveFailed(*failure);
}

void ServerKeeper::ProtocolInDoubt()
{
    ProtocolFound(RconProtocol::Unknown);
}

void ServerKeeper::Disconnected()
{
    m_connected = {};
    m_takenPassword.clear();
    m_storedPassword.clear();
}

void ServerKeeper::KeyringAnswered(const PasswordStore::Answer &answer)
{
    using Outcome = PasswordStore::Outcome;
    // NotFound is no failure here: the keyring answered and merely holds nothing yet, which is
    // enough to keep a tick.
    const bool failed = answer.Result == Outcome::NoKeyring || answer.Result == Outcome::Failed;
    switch (answer.What) {
    case PasswordStore::Operation::Read:
        // The count removed is the test and the clearing in one, so a single answer settles the
        // tick.
        if (m_asking.removeAll(answer.ServerId) > 0) {
            if (failed) {
                emit Note(answer.ServerId, QStringLiteral("The password ") + answer.Why + QLatin1Char('.'));
                emit ListChanged(); // the box shows the tick was not kept
                return;
            }
            if (const auto failure =
                    ChangeServer(answer.ServerId, [](SavedServer &server) { server.RememberPassword = true; })) {
                emit Note(answer.ServerId, QStringLiteral("The tick could not be saved: %1.").arg(*failure));
                return;
            }
            emit Note(answer.ServerId, answer.Result == Outcome::Done
                                           ? QStringLiteral("The password is in the keyring.")
                                           : QStringLiteral("The password goes to the keyring once the server has "
                                                            "taken it."));
            // Comes after the tick is saved, because StoreTakenPassword reads the file again and
            // stores nothing without RememberPassword.
            if (answer.ServerId == ConnectedId())
                StoreTakenPassword();
            return;
        }
        if (answer.Result == Outcome::Done)
            emit PasswordRead(answer.ServerId, answer.Password);
        else if (answer.Result == Outcome::NotFound)
            emit Note(answer.ServerId, QStringLiteral("No password is in the keyring yet: it goes there once the "
                                                      "server has taken it."));
        else
            emit Note(answer.ServerId, QStringLiteral("The password could not be read from the keyring: ") +
                                           answer.Why + QLatin1Char('.'));
        return;
    case PasswordStore::Operation::Write:
        if (failed) {
            // Nothing was stored, so the same password must not be skipped as a repeat the next
            // time the server takes it.
            if (answer.ServerId == ConnectedId())
                m_storedPassword.clear();
            emit Note(answer.ServerId, QStringLiteral("The password ") + answer.Why + QLatin1Char('.'));
        } else
            emit Note(answer.ServerId, QStringLiteral("The password is in the keyring."));
        return;
    case PasswordStore::Operation::Remove:
        // Only Failed is told to the user; a removal that meets no keyring or no password passes
        // without a note.
        if (answer.Result == Outcome::Failed)
            emit Note(answer.ServerId, QStringLiteral("The password could not be removed from the keyring: ") +
                                           answer.Why + QLatin1Char('.'));
        return;
    }
}
