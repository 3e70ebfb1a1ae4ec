/*
 * Keeps passwords in the system's keyring through QtKeychain. Read, Write and Remove all go
 * through Start, which makes a job for the request and turns its end into an Answered signal. No
 * state is kept here between requests, so an answer is matched to its request by the operation and
 * server Id it carries.
 */
#include "passwordstore.h"

#include "keyringplatform.h"

#include <QTimer>

#include <qt6keychain/keychain.h>

namespace {

QString KeyOf(const QString &serverId)
{
    // Write, Read and Remove must build the same key: with another prefix, entries already stored
    // would no longer be found.
    return QStringLiteral("server/") + serverId;
}

QString NoKeyringWords(const QString &detail)
{
    return QStringLiteral("cannot be kept: no keyring service answers on this computer (%1). Without a desktop's "
                          "keyring (GNOME Keyring, KWallet) nothing is remembered")
        .arg(detail);
}

} // namespace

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

void PasswordStore::Start(Operation what, const QString &serverId, const QString &password)
{
    // Said as every answer is, once the caller has gone on.
    if (const auto missing = WhyNoKeyringService()) {
        const Answer answer{what, serverId, Outcome::NoKeyring, {}, NoKeyringWords(*missing)};
        // With this as the timer's context, the answer is dropped if the store is destroyed first.
        QTimer::singleShot(0, this, [this, answer] { emit Answered(answer); });
        return;
    }
    QKeychain::Job *job = nullptr;
    switch (what) {
    case Operation::Read:
        job = new QKeychain::ReadPasswordJob(ServiceName(), this);
        break;
    case Operation::Write: {
        // Held by its own type first, as setTextData is not part of the base class Job.
        auto *write = new QKeychain::WritePasswordJob(ServiceName(), this);
        write->setTextData(password);
        job = write;
        break;
    }
    case Operation::Remove:
        job = new QKeychain::DeletePasswordJob(ServiceName(), this);
        break;
    }
    // A keyring that is not there is said, never stood in for by a file of the library's own.
    job->setInsecureFallback(false);
    job->setAutoDelete(true);
    job->setKey(KeyOf(serverId));
    // The operation and the Id are captured by value, as Start has returned by the time the job
    // ends.
    connect(job, &QKeychain::Job::finished, this, [this, what, serverId](QKeychain::Job *done) {
        Answer answer{what, serverId, Outcome::Done, {}, {}};
        switch (done->error()) {
        case QKeychain::NoError:
            // The cast holds because a Read made a ReadPasswordJob in the switch above.
            if (what == Operation::Read)
                answer.Password = static_cast<QKeychain::ReadPasswordJob *>(done)->textData();
            break;
        case QKeychain::EntryNotFound:
            answer.Result = Outcome::NotFound;
            break;
        case QKeychain::NoBackendAvailable:
        case QKeychain::NotImplemented:
            answer.Result = Outcome::NoKeyring;
            answer.Why = NoKeyringWords(done->errorString());
            break;
        default:
            answer.Result = Outcome::Failed;
            answer.Why = QStringLiteral("the keyring refused it: %1").arg(done->errorString());
            break;
        }
        emit Answered(answer);
    });
    // Started last, once the key, the fallback setting and the handler are in place.
    job->start();
}
