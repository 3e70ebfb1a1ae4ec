#pragma once

#include "playertable.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

// The engines whose commands differ, told by the table they print: each kicks, bans and speaks
// with its own commands.
enum class ServerKind {
    GoldSrc, // users and status of GoldSrc servers (ReHLDS)
    Xash,    // status of Xash3D FWGS: no user id, no unique id, the address without its port
    OldXash, // status of older Xash3D
    Source,  // status of CS:S and Global Offensive
    Cs2,
};

std::optional<ServerKind> ServerKindOf(ListFormat format);

// What an action on a player sends, each command as its own request, in order; or, when
// something in the row or the text would change what the command does, nothing and why.
struct PlayerCommands {
    QList<QByteArray> commands;
    QString refusal; // set when nothing goes

    bool operator==(const PlayerCommands &) const = default;
};

// An HLTV proxy (GoldSrc's unique id HLTV) or a SourceTV bot (a bot named SourceTV or GOTV, as
// the engines name it unless told otherwise).
bool IsRelay(const PlayerRow &row);

enum class BanBy {
    UniqueId, // the server's id of the account: it follows the player to another address
    Address,  // where the server has no unique id for the row (STEAM_ID_LAN, STEAM_ID_PENDING, none)
    Nothing,  // bots and relays are only kicked
};
BanBy BanTarget(ServerKind kind, const PlayerRow &row);

// The IPv4 address of "a.b.c.d" or "a.b.c.d:port", in the dotted form the ban lists take; empty
// for anything else (no address, "loopback", "unknown", 0.0.0.0, a name).
QByteArray BanAddress(const QByteArray &address);

PlayerCommands KickCommands(ServerKind kind, const PlayerRow &row);
// A ban for this many minutes (0: for good), written to the server's ban file, and the player
// kicked where the ban does not kick by itself.
PlayerCommands BanCommands(ServerKind kind, const PlayerRow &row, int minutes);

// The longest message sent, in the bytes the server receives: a chat line of GoldSrc's carries
// little more, and the whole command must stay well inside the 512 bytes a GoldSrc server takes.
constexpr qsizetype LongestMessage = 190;
// A message to everyone (the server's say), from the bytes the server will receive. None of the
// engines has a private message of its own (admin plugins add them), so there is no other.
PlayerCommands SayCommands(ServerKind kind, const QByteArray &message);
