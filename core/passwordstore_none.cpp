#include "passwordstore.h"

#include <QTimer>

// A build without QtKeychain: no password is ever kept, and every call says so, later, as the
// keyring's answers come.

QString PasswordStore::ServiceName()
{
    return QStringLiteral("Kestrow");
}

void PasswordStore::Read(const QString &serverId)
{
    Start(Operation::Read, serverId, {});
}

void PasswordStore::Write(const QString &serverId, const QString &password)
{
    Start(Operation::Write, serverId, password);
}

void PasswordStore::Remove(const QString &serverId)
{
    Start(Operation::Remove, serverId, {});
}

void PasswordStore::Start(Operation what, const QString &serverId, const QString &)
{
    const Answer answer{what,
                        serverId,
                        Outcome::NoKeyring,
                        {},
                        QStringLiteral("cannot be kept: this build of Kestrow reaches no keyring, and a password "
                                       "is never kept in a file")};
    QTimer::singleShot(0, this, [this, answer] { emit Answered(answer); });
}
