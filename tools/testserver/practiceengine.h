#pragma once

#include "practiceserver.h"

#include <QByteArray>
#include <QList>
#include <QSet>

#include <optional>

// Each engine the practice server plays (GoldSrc as ReHLDS has it, Xash3D FWGS, Source) is one
// EngineDescription: what it prints for each command, and how it speaks its protocol, as values
// and texts. PracticeServer reads them and never asks which engine it plays. What differs between
// the engines is which bytes they send far more than the order of the steps, so a plain struct
// fits: a new behaviour is one more field, which each engine fills beside the rest of its text in
// its own file (goldsrcengine.cpp, xashengine.cpp, sourceengine.cpp). An interface with a class
// per engine would make it one more method in three classes, the steps around it copied in each.
// A field without a default is one every engine states: the build (-Wextra) names an engine's
// description that leaves it out. Those with one are for some engines only.

// Who is on the server, and its port, as the texts of status and users show them. Clients are
// numbered from 0: the players, then those still connecting, then the bots; every engine gives
// client n the user id n + 2.
struct PracticeRoster {
    int players = 0;
    int bots = 0;
    int connecting = 0;
    quint16 port = 0;
    // Clients kicked or banned: they have left every list.
    QSet<int> gone;
    // The server's ban lists, each entry as its ban file holds it ("banid 0 STEAM_0:1:1000",
    // "addip 30 127.0.0.1"), and what writeid and writeip last wrote: the bans for good.
    QList<QByteArray> bannedIds;
    QList<QByteArray> bannedAddresses;
    QList<QByteArray> writtenIds;
    QList<QByteArray> writtenAddresses;
    // What say said, each text as the server took it.
    QList<QByteArray> said;
};

// GoldSrc servers flush output into a new print datagram once it would pass this many characters.
constexpr qsizetype PrintFlushLimit = 1399;

struct EngineCommand {
    QByteArray name;
    // What it prints, from who is on the server and the text after its name.
    QByteArray (*print)(const PracticeRoster &roster, const QByteArray &arguments);
    // Where an engine that flushes ends the output's first print datagram.
    qsizetype firstFlush = PrintFlushLimit;
    // A command that changes who is on the server or its lists: it runs in place of print.
    QByteArray (*change)(PracticeRoster &roster, const QByteArray &arguments) = nullptr;
};

// The answer to a refused command: a reject datagram ('9') with this text, then this text sent as
// a command's output is; each left out when empty.
struct EngineRefusal {
    QByteArray reject;
    QByteArray print;
};

// Where output breaks into datagrams.
enum class PrintBreaks {
    AtFlushLimit, // once it would pass PrintFlushLimit, wherever that falls, in the middle of a line too
    AfterEachLine,
};

// The challenge protocol of GoldSrc servers, over UDP, in one engine's ways.
struct ChallengeWays {
    // The answer to "challenge rcon" is this text, the number, LF and NUL. Empty: the request goes
    // unanswered, and commands are taken whatever their challenge.
    QByteArray challengeReply;
    // A print datagram is FF FF FF FF, the header, the text and the trailer.
    QByteArray printHeader;
    QByteArray printTrailer;
    PrintBreaks breaks;
    bool endsWithEmptyPrint; // after every command's output, one holding no text
    // With challenges: for an address that has none, and for a number not the one it was given.
    EngineRefusal noChallenge = {};
    EngineRefusal badChallenge = {};
    EngineRefusal noPassword; // the server has none
    EngineRefusal wrongPassword;
    // Every request from a banned address, the challenge request too, is answered with this one
    // datagram: FF FF FF FF and these bytes.
    QByteArray banned;
};

// The TCP protocol of Source servers, in one engine's ways.
struct SourceWays {
    qsizetype longestBody; // longer output goes on in further packets
    // Before the answer to a login, response values with these bodies.
    QList<QByteArray> beforeLoginAnswer;
    // The login answer's id for a wrong password; a right one is answered with the request's own.
    qint32 refusedLoginId;
    // An empty response value from the client is answered, once the output before it is out, with
    // response values of its id with these bodies.
    QList<QByteArray> mirror;
};

struct EngineDescription {
    // The commands besides the cvars.
    QList<EngineCommand> commands;
    // A cvar's name alone prints this; with a value after it, the cvar takes it and nothing is printed.
    QByteArray (*cvarValue)(const QByteArray &name, const QByteArray &value, const QByteArray &defaultValue);
    // A name that is neither a command nor a cvar.
    QByteArray (*unknownCommand)(const QByteArray &name);
    // The protocol it speaks.
    std::optional<ChallengeWays> challengeProtocol = {};
    std::optional<SourceWays> sourceProtocol = {};
};

// What a command printed.
struct EngineOutput {
    QByteArray text;
    qsizetype firstFlush = PrintFlushLimit;
};

EngineDescription GoldSrcEngine(const PracticeServerOptions &options);
EngineDescription XashEngine();
EngineDescription SourceEngine();
// The engine that answers over UDP: the one the options' style names.
EngineDescription UdpEngineFor(const PracticeServerOptions &options);

// What the engines' texts share: the fake players' and bots' names and ids, numbers padded on the
// left, echo, a cvar's value.
QByteArray FakePlayerName(int i);
QByteArray FakeBotName(int i);
QByteArray FakeUniqueId(int i, const char *universe = "STEAM_0:");
QByteArray PaddedNumber(int value, qsizetype width);
// Every engine prints each word followed by a space.
QByteArray EchoedWords(const PracticeRoster &roster, const QByteArray &arguments);
QByteArray CvarIsText(const QByteArray &name, const QByteArray &value); // "name" is "value", no line end
// The words of a command line as the engines read them: split at blanks, a quoted text one word.
QList<QByteArray> CommandWords(const QByteArray &line);

// Clients as the admin commands find them, each among those still on the server.
int ClientCount(const PracticeRoster &roster);
QByteArray ClientName(const PracticeRoster &roster, int client);
std::optional<int> ClientByUserId(const PracticeRoster &roster, const QByteArray &number);
std::optional<int> ClientByName(const PracticeRoster &roster, const QByteArray &name);
std::optional<int> ClientByUniqueId(const PracticeRoster &roster, const QByteArray &id, const char *universe);
// The client at an address, the port left out: every fake client is at 127.0.0.1.
QList<int> ClientsAt(const PracticeRoster &roster, const QByteArray &address);
// Puts a ban in the list, in the line its ban file would hold: "<command> <minutes> <target>".
void AddBan(QList<QByteArray> &list, const QByteArray &command, const QByteArray &minutes, const QByteArray &target);
// What writeid and writeip write: the bans for good, as the engines keep only those.
QList<QByteArray> PermanentBans(const QList<QByteArray> &list);
// What say takes: the words after it, the quotes around them taken off.
QByteArray SaidText(const QByteArray &arguments);
// The ban-list commands and say as every engine has them: addip bans an address (clients there
// stay until kicked), writeid and writeip write the bans for good, say keeps its text.
QByteArray AddIpCommand(PracticeRoster &roster, const QByteArray &arguments);
QByteArray WriteIdCommand(PracticeRoster &roster, const QByteArray &arguments);
QByteArray WriteIpCommand(PracticeRoster &roster, const QByteArray &arguments);
QByteArray SayCommand(PracticeRoster &roster, const QByteArray &arguments);
