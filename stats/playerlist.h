#pragma once

#include <QByteArray>

// The player lists servers print, told apart by their header lines.
enum class ListFormat {
    None,          // the reply holds no list
    Users,         // `users` of GoldSrc servers: "userid : uniqueid : name"
    Status,        // `status` of GoldSrc servers: "#      name userid uniqueid frag time ping loss adr"
    XashStatus,    // `status` of Xash3D FWGS: "# score ping dev  lastmsg qport useragent" TAB TAB "name" ...
    OldXashStatus, // `status` of older Xash3D: "num score ping    name            lastmsg address ..."
    SourceStatus,  // `status` of CS:S and Global Offensive: "# userid name uniqueid connected ping loss state ..."
    Cs2Status,     // `status` of CS2: "  id     time ping loss      state   rate adr name", the name last in quotes
};

// What one whole reply to a list command gives the page.
struct PlayerList {
    ListFormat format = ListFormat::None;
    // The names of the first ten players, escaped for HTML and in the page's code page (a
    // character it cannot hold as a numeric reference), joined by "<br>": nine joiners, also
    // where names are missing.
    QByteArray body;
    // The players in the game, as the list shows them: every line of `users` (it lists the
    // clients connected and connecting, never bots); every row of GoldSrc's `status`, bots
    // included; the rows of Xash3D's tables with a ping or "Bot", not those still connecting,
    // spawning or gone (Zombie); the rows of Source's and CS2's `status` in the state "active",
    // bots included (SourceTV is one, as the server's own count of bots has it), not those still
    // challenging, connecting or spawning (CS2's [NoChan] rows are such: free slots, challenging).
    int players = 0;
    // The server does not know the command: it said so, or it answered with nothing at all.
    bool unknownCommand = false;
};

PlayerList ReadPlayerList(const QByteArray &replyText);

// The page body of ReadPlayerList.
QByteArray ExtractPlayerList(const QByteArray &replyText);

// The first line of a reply that holds something, for what the status line says of it.
QByteArray FirstLine(const QByteArray &replyText);
