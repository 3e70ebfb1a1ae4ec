#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

#include <optional>

// The player tables servers print, told apart by their header lines.
enum class ListFormat {
    None,          // the reply holds no table
    Users,         // `users` of GoldSrc servers: "userid : uniqueid : name"
    Status,        // `status` of GoldSrc servers: "#      name userid uniqueid frag time ping loss adr"
    XashStatus,    // `status` of Xash3D FWGS: "# score ping dev  lastmsg qport useragent" TAB TAB "name" ...
    OldXashStatus, // `status` of older Xash3D: "num score ping    name            lastmsg address ..."
    SourceStatus,  // `status` of CS:S and Global Offensive: "# userid name uniqueid connected ping loss state ..."
    Cs2Status,     // `status` of CS2: "  id     time ping loss      state   rate adr name", the name last in quotes
};

// One client in a table, with what its layout says of it; a field the layout does not have stays
// empty or unset. Rates and Xash3D's dev, lastmsg, qport and user agent are not kept.
struct PlayerRow {
    // users, GoldSrc's and Source's status; CS2's id (65535 on a free slot)
    std::optional<int> userId;
    // GoldSrc's and Xash3D's status; Global Offensive's second number before the name
    std::optional<int> slot;
    // The bytes the server sent (UTF-8 or the code page), quotes inside kept.
    QByteArray name;
    // users, GoldSrc's and Source's status: a Steam id, STEAM_ID_LAN, BOT, HLTV, ...
    QByteArray uniqueId;
    // Frags: GoldSrc's status (none for an HLTV proxy) and Xash3D's.
    std::optional<int> score;
    // GoldSrc's, Source's and CS2's status; not for Source's and CS2's bots, nor CS2's free slots.
    std::optional<int> secondsConnected;
    // Every status table; not for Source's bots, nor on Xash3D where the state stands in its column
    // (bots, clients not in the game).
    std::optional<int> ping;
    // GoldSrc's, Source's and CS2's status; not for Source's bots.
    std::optional<int> loss;
    // As printed, mostly "host:port": none for bots (Xash3D FWGS gives them 0.0.0.0), nor in a Global
    // Offensive client's copy of the table; without the port on Xash3D FWGS; "unknown" on CS2's
    // free slots.
    QByteArray address;
    // Source's and CS2's state (active, spawning, connecting, challenging); Xash3D's Bot, Connect,
    // Spawning or Zombie, none where a ping stands in its place.
    QByteArray state;
    bool bot = false;

    bool operator==(const PlayerRow &) const = default;
};

// What one whole reply to a list command holds.
struct PlayerTable {
    ListFormat format = ListFormat::None;
    // Every row of the table, in the server's order, those not in the game too.
    QList<PlayerRow> rows;
    // The server does not know the command: it said so, or it answered with nothing at all.
    bool unknownCommand = false;
};

PlayerTable ReadPlayerTable(QByteArrayView replyText);

// Whether a row is a player in the game, as the table shows it: every line of `users` (it lists the
// clients connected and connecting, never bots); every row of GoldSrc's `status`, bots included;
// the rows of Xash3D's tables with a ping or "Bot", not those still connecting, spawning or gone
// (Zombie); the rows of Source's and CS2's `status` in the state "active", bots included (SourceTV
// is one, as the server's own count of bots has it), not those still challenging, connecting or
// spawning (CS2's [NoChan] rows are such: free slots, challenging).
bool CountsAsPlayer(ListFormat format, const PlayerRow &row);
