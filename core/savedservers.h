#pragma once

#include "remotesession.h"
#include "settings.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

// The servers a user has saved, shared by every program of the set: a file of their own,
// servers.ini, in the folder that holds the settings (beside the programs of a portable copy,
// else the user's folder), never inside rcon.ini. No password is ever written to it: one the
// user asked to be remembered is in the system's keyring, under the server's Id.
struct SavedServer {
    QString Id; // made once, when the server is first saved; names it in the keyring too
    QString Name;
    QString Address;
    QString Port; // as typed
    RconProtocol LastProtocol = RconProtocol::Unknown;
    bool RememberPassword = false;
    qint64 LastUsedMs = 0; // since the epoch; 0 for never

    bool operator==(const SavedServer &) const = default;
};

// What a read of the file found.
struct SavedServerList {
    QList<SavedServer> Servers; // in the file's order
    // What of a file that is there could not be read, in words for the user: the whole file (not
    // a plain file, too large, no permission) or the lines of it that make no server. Empty when
    // nothing.
    QString Failure;
    bool Damaged = false; // the file holds what it makes no server of; the next save keeps a copy
};

// servers.ini beside the settings file; empty when the settings have no file to be saved in.
QString SavedServersPath(const SettingsLocation &settings);

// The file's text and back. Values are kept exactly, whatever letters they hold: a backslash, a
// line break or another control character is written as an escape.
QByteArray SavedServersText(const QList<SavedServer> &servers);
SavedServerList ParseSavedServers(const QByteArray &text);

SavedServerList ReadSavedServers(const QString &path);

// Reads the file afresh, changes the list and writes it back, all under the file's lock, so that
// two programs saving at once lose neither's change. A file that held something that made no
// server is first kept whole beside itself, as servers.ini.damaged. Returns why the change could
// not be saved, the file then left as it was.
std::optional<QString> ChangeSavedServers(const QString &path, const std::function<void(QList<SavedServer> &)> &change);

// A new server's Id, unlike any other.
QString NewServerId();

// The server with this Id, if the list holds it.
const SavedServer *FindSavedServer(const QList<SavedServer> &servers, const QString &id);
// The first server saved with this address and port (letter case aside in the address).
const SavedServer *FindSavedServer(const QList<SavedServer> &servers, const QString &address, const QString &port);

// The servers used, newest first, at most count of them.
QList<SavedServer> RecentServers(const QList<SavedServer> &servers, int count);

// "address:port" pasted or typed into an address box, split into its two parts: the address and
// a port from 1 to 65535. Nothing for anything else (an address alone, an IPv6 address).
struct AddressAndPort {
    QString Address;
    QString Port;
};
std::optional<AddressAndPort> SplitAddressAndPort(const QString &text);
