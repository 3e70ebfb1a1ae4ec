#pragma once

#include <QObject>
#include <QString>

// The passwords of saved servers, in the system's keyring (the Secret Service or KWallet on
// Linux, the Credential Manager on Windows), each under its server's Id. Never in a file: where
// no keyring answers, nothing is stored and that is said. Every call returns at once and answers
// later with Answered, so a keyring that asks to be unlocked, or never answers, freezes no window.
class PasswordStore : public QObject
{
    Q_OBJECT

public:
    enum class Operation { Read, Write, Remove };
    enum class Outcome {
        Done,
        NotFound,  // read or removed: the keyring holds no password for the server
        NoKeyring, // no keyring service answers on this computer, or this build reaches none
        Failed,    // the keyring answered with a failure (locked and not unlocked, access refused)
    };
    struct Answer {
        Operation What = Operation::Read;
        QString ServerId;
        Outcome Result = Outcome::Done;
        QString Password; // read
        QString Why;      // NoKeyring, Failed: in words for the user, to follow "The password ..."
    };

    using QObject::QObject;

    void Read(const QString &serverId);
    void Write(const QString &serverId, const QString &password);
    void Remove(const QString &serverId);

    // The keyring's entries are named as this program set's: the service of each entry.
    static QString ServiceName();

signals:
    void Answered(const PasswordStore::Answer &answer);

private:
    void Start(Operation what, const QString &serverId, const QString &password);
};
