#pragma once

#include "savedservers.h"

#include <QString>

#include <variant>

// The saved server a run names with --server, from the servers' file rcon and Marbrel share.
struct NamedServer {
    QString id; // its key in the keyring
    QString host;
    quint16 port = 27015;
    bool passwordRemembered = false;
};

// The server saved under the name: the one of exactly that name, else the one whose name differs
// from it in letter case alone. Otherwise why not, in words for standard error that name the
// servers there are. path is the file list was read from, for those words.
std::variant<NamedServer, QString> FindNamedServer(const SavedServerList &list, const QString &path,
                                                   const QString &name);

// What the keyring gave for a server's remembered password.
struct RememberedPassword {
    enum class Result {
        Read,
        NotThere,   // the keyring holds none for the server
        Unreadable, // no keyring service, or it answered with a failure: why says which
        NoAnswer,   // nothing within the time given (a keyring waiting to be unlocked)
    };
    Result result = Result::NotThere;
    QString password;
    QString why;
    qint64 spentMs = 0; // how long it took to answer
};

// Asks the keyring and waits for its answer, at most timeoutMs, the events flowing meanwhile.
RememberedPassword ReadRememberedPassword(const QString &serverId, int timeoutMs);
