/*
 * Finds a saved server by name and fetches its remembered password. FindNamedServer works on a
 * list already read and gives either an address that can be used, with the keyring key and the
 * remember flag, or a sentence for the user. ReadRememberedPassword takes that key and turns the
 * store's answer, which comes as a signal, into a plain return value by running an event loop of
 * its own under a deadline.
 */
#include "namedserver.h"

#include "clioptions.h"
#include "passwordstore.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

namespace {

QString Quoted(const QString &name)
{
    return u'"' + name + u'"';
}

QString NamesThereAre(const QList<SavedServer> &servers)
{
    QStringList names;
    for (const SavedServer &server : servers)
        names.append(Quoted(server.Name));
    return names.join(QStringLiteral(", "));
}

} // namespace

std::variant<NamedServer, QString> FindNamedServer(const SavedServerList &list, const QString &path,
                                                   const QString &name)
{
    // An empty list has two causes, told apart by Failure: the file could not be read, or nothing
    // is saved in it.
    if (list.Servers.isEmpty()) {
        if (!list.Failure.isEmpty())
            return QStringLiteral("cannot read the saved servers in %1: %2").arg(path, list.Failure);
        return QStringLiteral("no server is saved in %1, so none is named %2: save one in rcon or Marbrel first")
            .arg(path, Quoted(name));
    }
    // The pointers lead into list.Servers, which the caller keeps alive for the whole call;
    // nothing that is returned holds one.
    QList<const SavedServer *> exact;
    QList<const SavedServer *> caseless;
    for (const SavedServer &server : list.Servers) {
        if (server.Name == name)
            exact.append(&server);
        else if (server.Name.compare(name, Qt::CaseInsensitive) == 0)
            caseless.append(&server);
    }
    // All the servers have been looked at, so that names saved twice show up. With Alpha and alpha
    // saved, alpha finds its one exact match, while ALPHA finds two that differ in case alone and
    // is refused below.
    const QList<const SavedServer *> &found = exact.isEmpty() ? caseless : exact;
    if (found.isEmpty())
        return QStringLiteral("no server is saved as %1; the saved ones are %2")
            .arg(Quoted(name), NamesThereAre(list.Servers));
    if (found.size() > 1) {
        QStringList names;
        for (const SavedServer *server : found)
            names.append(Quoted(server->Name));
        return QStringLiteral("%1 servers are saved as %2 (%3): rename all but one in rcon or Marbrel")
            .arg(found.size())
            .arg(Quoted(name), names.join(QStringLiteral(", ")));
    }
    const SavedServer &server = *found.first();
    // Saved as the boxes held them: an empty port is the default one.
    const QString portText = server.Port.trimmed();
    const QString host = server.Address.trimmed();
    // An IPv6 address saved without brackets gets them, so that its colons are not mixed up with
    // the one before the port: ::1 with port 27016 is read as [::1]:27016.
    const bool bracketed = host.startsWith(u'[') && host.endsWith(u']');
    const std::optional<ServerAddress> address =
        ReadServerAddress((host.contains(u':') && !bracketed ? u'[' + host + u']' : host) +
                          (portText.isEmpty() ? QString() : u':' + portText));
    if (!address)
        return QStringLiteral("the server saved as %1 has the address %2 and the port %3, which this cannot reach: "
                              "correct it in rcon or Marbrel")
            .arg(Quoted(server.Name), Quoted(server.Address), Quoted(server.Port));
    return NamedServer{server.Id, address->host, address->port, server.RememberPassword};
}

RememberedPassword ReadRememberedPassword(const QString &serverId, int timeoutMs)
{
    RememberedPassword remembered;
    // Stands until an answer replaces it, so the deadline has nothing to do but quit the loop.
    remembered.result = RememberedPassword::Result::NoAnswer;
    PasswordStore store;
    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    // Connected before Read is called, so that the answer finds its receiver. The lambda writes to
    // locals of this function, which outlive the loop it is called from.
    QObject::connect(&store, &PasswordStore::Answered, &loop, [&](const PasswordStore::Answer &answer) {
        switch (answer.Result) {
        case PasswordStore::Outcome::Done:
            remembered.result = RememberedPassword::Result::Read;
            remembered.password = answer.Password;
            break;
        case PasswordStore::Outcome::NotFound:
            remembered.result = RememberedPassword::Result::NotThere;
            break;
        case PasswordStore::Outcome::NoKeyring:
        case PasswordStore::Outcome::Failed:
            remembered.result = RememberedPassword::Result::Unreadable;
            remembered.why = answer.Why;
            break;
        }
        loop.quit();
    });
    QElapsedTimer clock;
    clock.start();
    deadline.start(timeoutMs);
    store.Read(serverId);
    loop.exec();
    // Taken however the loop ended; after a passed deadline it comes to about timeoutMs.
    remembered.spentMs = clock.elapsed();
    return remembered;
}
