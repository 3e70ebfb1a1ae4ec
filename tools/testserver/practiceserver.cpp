#include "practiceserver.h"

#include <QNetworkDatagram>
#include <QRandomGenerator>
#include <QTcpSocket>
#include <QtEndian>

namespace {

const QByteArray Prefix("\xFF\xFF\xFF\xFF", 4);
const QByteArray SplitPrefix("\xFE\xFF\xFF\xFF", 4);
const QByteArray XashHeader = Prefix + "print\n";
constexpr qsizetype LongestRequest = 512; // text after the prefix; longer requests are dropped
constexpr qsizetype FlushLimit = 1399;
constexpr qsizetype LongestUnsplitDatagram = 1400;
constexpr qsizetype LargestSplitPayload = 1391;

// The TCP protocol of Source servers: size (the bytes that follow it), id, type, body, NUL, NUL.
constexpr qint32 ResponseValue = 0;
constexpr qint32 ExecCommand = 2;
constexpr qint32 AuthResponse = 2;
constexpr qint32 Auth = 3;
constexpr qint32 SmallestPacket = 10;
// A request longer than this comes from no remote console; rather than hold a stream of garbage,
// the connection is closed.
constexpr qint32 LargestRequest = 4096 + SmallestPacket;
constexpr qsizetype LongestBody = 4096; // longer output goes on in further packets
constexpr int WrongPasswordsBeforeBan = 3;
// With the system picking, TCP may find the number UDP got taken; so many picks are tried.
constexpr int PortPicks = 8;
constexpr int SourceSlots = 64;

const char *const PlayerNames[] = {"Alpha",  "Bravo",   "Charlie", "Delta",  "Echo",   "Foxtrot", "Golf",
                                   "Hotel",  "India",   "Juliett", "Kilo",   "Lima",   "Mike",    "November",
                                   "Oscar",  "Papa",    "Quebec",  "Romeo",  "Sierra", "Tango",   "Uniform",
                                   "Victor", "Whiskey", "Xray",    "Yankee", "Zulu"};
constexpr int NamedPlayers = sizeof(PlayerNames) / sizeof(PlayerNames[0]);

// Bot names that try a reader: a colon and markup in one, cut at the engines' 31 characters; the
// later ones long, so that few rows fill a datagram.
const char *const BotNames[] = {"Alice", "Bob", "Carol", "Dave:the<b>Destroyer_of_all_wor"};
constexpr int NamedBots = sizeof(BotNames) / sizeof(BotNames[0]);

const std::pair<const char *, const char *> DefaultCvars[] = {
    {"hostname", "Practice Server"}, {"sv_gravity", "800"},    {"sv_cheats", "0"},     {"mp_timelimit", "20"},
    {"mp_friendlyfire", "0"},        {"mp_roundtime", "5"},    {"mp_freezetime", "6"}, {"mp_c4timer", "35"},
    {"sv_maxspeed", "320"},          {"mp_startmoney", "800"}, {"sv_alltalk", "0"},    {"mp_autokick", "1"}};

QByteArray PlayerName(int i)
{
    return i < NamedPlayers ? QByteArray(PlayerNames[i]) : "Cadet_" + QByteArray::number(i).rightJustified(2, '0');
}

QByteArray BotName(int i)
{
    return i < NamedBots ? QByteArray(BotNames[i])
                         : "Bot_Number_" + QByteArray::number(i).rightJustified(2, '0') + "_with_a_long_name";
}

QByteArray UniqueId(int i, const char *universe = "STEAM_0:")
{
    return universe + QByteArray::number(i % 2) + ':' + QByteArray::number(1000 + 77 * i);
}

QByteArray Number(int value, qsizetype width)
{
    return QByteArray::number(value).rightJustified(width, ' ');
}

QByteArray Word(const QByteArray &text, qsizetype &position)
{
    const qsizetype space = text.indexOf(' ', position);
    const qsizetype end = space < 0 ? text.size() : space;
    QByteArray word = text.mid(position, end - position);
    position = space < 0 ? text.size() : space + 1;
    return word;
}

// The words of a command line as the engines read them: split at blanks, a quoted text one word.
QList<QByteArray> CommandWords(const QByteArray &line)
{
    const auto blank = [&line](qsizetype i) { return static_cast<uchar>(line.at(i)) <= ' '; };
    QList<QByteArray> words;
    qsizetype i = 0;
    for (;;) {
        while (i < line.size() && blank(i))
            ++i;
        if (i == line.size())
            return words;
        qsizetype end = i;
        if (line.at(i) == '"') {
            end = line.indexOf('"', i + 1);
            if (end < 0)
                end = line.size();
            words.append(line.mid(i + 1, end - i - 1));
            i = qMin(line.size(), end + 1);
        } else {
            while (end < line.size() && !blank(end))
                ++end;
            words.append(line.mid(i, end - i));
            i = end;
        }
    }
}

// Both engines print each word followed by a space.
QByteArray EchoText(const QByteArray &arguments)
{
    QByteArray text;
    for (const QByteArray &word : CommandWords(arguments))
        text += word + ' ';
    return text + '\n';
}

QByteArray SourcePacket(qint32 id, qint32 type, const QByteArray &body)
{
    char head[12];
    qToLittleEndian<qint32>(static_cast<qint32>(body.size()) + SmallestPacket, head);
    qToLittleEndian<qint32>(id, head + 4);
    qToLittleEndian<qint32>(type, head + 8);
    return QByteArray(head, sizeof head) + body + '\0' + '\0';
}

// Source's cvarlist: name, value, flags and help in columns, between two rules; long enough to
// take three packets.
QByteArray SourceCvarlistText()
{
    QByteArray text = "cvar list\n--------------\n";
    for (int i = 0; i < 120; ++i) {
        const QByteArray cvar = "sv_cvar_" + QByteArray::number(i).rightJustified(4, '0');
        text += cvar.leftJustified(40, ' ') + " : " + QByteArray::number(i * 37 % 1000).leftJustified(8, ' ') + " : " +
                QByteArray(", \"sv\"").leftJustified(16, ' ') + " : Practice variable.\n";
    }
    return text + "--------------\n120 total convars/concommands\n";
}

// Xash3D FWGS's status: clients show their ping where bots show "Bot", everyone a user agent
// (none known here), the name and the address right-aligned to 8.
QByteArray XashStatusText(int players, int bots, int connecting)
{
    const auto row = [](int slot, int score, const QByteArray &state, const QByteArray &lastMessage, int qport,
                        const QByteArray &name, const QByteArray &address) {
        return Number(slot, 2) + ' ' + Number(score, 5) + ' ' + state + "  n/a " + lastMessage + ' ' +
               Number(qport, 5) + " n/a (n/a-n/a 0)\t" + name.rightJustified(8, ' ') + '\t' +
               address.rightJustified(8, ' ') + '\n';
    };
    QByteArray text = "map: de_dust2\n# score ping dev  lastmsg qport useragent\t\tname\t\taddress\n";
    for (int i = 0; i < players; ++i)
        text += row(i, 3 * i % 40, Number(20 + i, 8), "0.01000", 27005, PlayerName(i), "127.0.0.1");
    for (int i = players; i < players + connecting; ++i)
        text += row(i, 0, "Connect ", "0.20000", 27005, PlayerName(i), "127.0.0.1");
    for (int j = 0; j < bots; ++j)
        text += row(players + connecting + j, 0, "Bot     ", "23.23019", 0, BotName(j), "0.0.0.0");
    return text + '\n';
}

} // namespace

QByteArray PracticeUsersText(int players, int connecting)
{
    QByteArray text = "userid : uniqueid : name\n------ : ---------: ----\n";
    for (int i = 0; i < players; ++i)
        text += Number(2 + i, 6) + " : " + UniqueId(i) + " : " + PlayerName(i) + '\n';
    for (int i = players; i < players + connecting; ++i)
        text += Number(2 + i, 6) + " : STEAM_ID_PENDING : " + PlayerName(i) + '\n';
    return text + QByteArray::number(players + connecting) + " users\n";
}

QByteArray PracticeStatusText(int players, quint16 port, int bots, int connecting)
{
    const int everyone = players + connecting + bots;
    QByteArray text = "hostname:  Practice Server\n"
                      "version :  48/1.1.2.7/Stdio 8684 secure  (10)\n"
                      "tcp/ip  :  127.0.0.1:" +
                      QByteArray::number(port) +
                      "\n"
                      "map     :  de_dust2 at: 0 x, 0 y, 0 z\n"
                      "players :  " +
                      QByteArray::number(everyone) + " active (32 max)\n\n" +
                      "#      name userid uniqueid frag time ping loss adr\n";
    for (int i = 0; i < players; ++i) {
        text += "#" + Number(i + 1, 2) + " \"" + PlayerName(i) + "\" " + QByteArray::number(2 + i) + ' ' + UniqueId(i) +
                "   " + QByteArray::number(3 * i % 40) + " 11:" + QByteArray::number(10 + i % 50) + "   " +
                QByteArray::number(20 + i) + "    0 127.0.0.1:27005\n";
    }
    // Connecting clients hold the slots between, without a row; bots have no address.
    for (int j = 0; j < bots; ++j) {
        const int slot = players + connecting + j + 1;
        text += "#" + Number(slot, 2) + ' ' + ('"' + BotName(j) + '"').rightJustified(8, ' ') + ' ' +
                QByteArray::number(slot + 1) + " BOT   0 00:35    0    0\n";
    }
    return text + QByteArray::number(everyone) + " users\n";
}

QByteArray PracticeSourceStatusText(int players, quint16 port, int bots, int connecting)
{
    // Clients still spawning are humans already; with none, the server hibernates.
    const int humans = players + connecting;
    QByteArray text = "hostname: Practice Server\n"
                      "version : 1.38.8.1/13881 1575/8853 secure  [G:1:0] \n"
                      "udp/ip  : 127.0.0.1:" +
                      QByteArray::number(port) +
                      "  (public ip: 127.0.0.1)\n"
                      "os      :  Linux\n"
                      "type    :  community dedicated\n"
                      "map     : de_dust2\n"
                      "players : " +
                      QByteArray::number(humans) + " humans, " + QByteArray::number(bots) + " bots (" +
                      QByteArray::number(SourceSlots) + "/0 max) (" + (humans == 0 ? "" : "not ") +
                      "hibernating)\n\n"
                      "# userid name uniqueid connected ping loss state rate adr\n";
    // A client's row opens "# %2i %i" (user id, slot), a bot's "#%2i" with no slot, as the engine
    // prints them.
    for (int i = 0; i < humans; ++i) {
        const bool spawning = i >= players;
        text += "# " + Number(2 + i, 2) + ' ' + QByteArray::number(i + 1) + " \"" + PlayerName(i) + "\" " +
                UniqueId(i, "STEAM_1:") +
                (spawning ? QByteArray(" 00:02 ") : " 11:" + QByteArray::number(10 + i % 50) + ' ') +
                QByteArray::number(20 + i) + " 0 " + (spawning ? "spawning" : "active") + " 786432 127.0.0.1:27005\n";
    }
    for (int j = 0; j < bots; ++j)
        text += '#' + Number(humans + j + 2, 2) + " \"" + BotName(j) + "\" BOT active 64\n";
    return text + "#end\n";
}

QList<QByteArray> SplitIntoPrintTexts(const QByteArray &text, qsizetype firstLimit)
{
    QList<QByteArray> texts{text.first(qMin(firstLimit, text.size()))};
    for (qsizetype start = texts.first().size(); start < text.size(); start += FlushLimit)
        texts.append(text.mid(start, FlushLimit));
    return texts;
}

PracticeServer::PracticeServer(PracticeServerOptions options, QObject *parent)
    : QObject(parent), m_options(std::move(options)), m_secret(QRandomGenerator::global()->generate64())
{
    for (const auto &[cvar, value] : DefaultCvars)
        m_cvars.emplaceBack(cvar, value);
    connect(&m_socket, &QUdpSocket::readyRead, this, &PracticeServer::ReadPendingDatagrams);
    connect(&m_tcpServer, &QTcpServer::newConnection, this, &PracticeServer::AcceptConnections);
}

bool BindUdpHoldingTcp(QUdpSocket &udp, QTcpSocket &heldTcp, quint16 port)
{
    for (int pick = 0; pick < (port == 0 ? PortPicks : 1); ++pick) {
        if (!udp.bind(QHostAddress::LocalHost, port, QAbstractSocket::DontShareAddress))
            return false;
        if (heldTcp.bind(QHostAddress::LocalHost, udp.localPort(), QAbstractSocket::DontShareAddress) || port != 0)
            return true;
        udp.close();
    }
    return udp.bind(QHostAddress::LocalHost, 0, QAbstractSocket::DontShareAddress);
}

bool PracticeServer::Start()
{
    const bool picked = m_options.port == 0 && m_options.protocol == ServerProtocol::Both;
    for (int pick = 0; pick < (picked ? PortPicks : 1); ++pick) {
        if (Listen(m_options.port))
            return true;
    }
    return false;
}

quint16 PracticeServer::Port() const
{
    return m_options.protocol == ServerProtocol::Tcp ? m_tcpServer.serverPort() : m_socket.localPort();
}

// UDP first, so that with port 0 TCP takes the number the system picked for it.
bool PracticeServer::Listen(quint16 port)
{
    if (m_options.protocol == ServerProtocol::Udp) {
        if (!BindUdpHoldingTcp(m_socket, m_heldTcpPort, port))
            return Failed(m_socket.error(), m_socket.errorString());
        return true;
    }
    if (m_options.protocol != ServerProtocol::Tcp) {
        if (!m_socket.bind(QHostAddress::LocalHost, port, QAbstractSocket::DontShareAddress))
            return Failed(m_socket.error(), m_socket.errorString());
        port = m_socket.localPort();
    }
    if (m_options.protocol != ServerProtocol::Udp && !m_tcpServer.listen(QHostAddress::LocalHost, port)) {
        m_socket.close();
        return Failed(m_tcpServer.serverError(), m_tcpServer.errorString());
    }
    return true;
}

bool PracticeServer::Failed(QAbstractSocket::SocketError error, const QString &text)
{
    m_startError = error;
    m_startErrorText = text;
    return false;
}

quint32 PracticeServer::ChallengeFor(const QHostAddress &client) const
{
    return m_challenges.value(client.toString(), 0);
}

void PracticeServer::ReadPendingDatagrams()
{
    while (m_socket.hasPendingDatagrams()) {
        const QNetworkDatagram datagram = m_socket.receiveDatagram();
        if (!datagram.isValid())
            break;
        m_received.append(datagram.data());
        emit DatagramReceived(datagram.data());
        Answer(datagram.data(), datagram.senderAddress(), static_cast<quint16>(datagram.senderPort()));
    }
}

void PracticeServer::Answer(const QByteArray &datagram, const QHostAddress &client, quint16 clientPort)
{
    if (!datagram.startsWith(Prefix))
        return;
    const QByteArray request = datagram.sliced(Prefix.size());
    if (request.size() >= LongestRequest)
        return;
    if (request.startsWith("challenge rcon")) {
        if (m_options.style == ServerStyle::Xash)
            return; // Xash3D takes commands without a challenge and never answers the request
        const QString key = client.toString();
        if (!m_challenges.contains(key)) {
            const quint32 number = static_cast<quint32>(qHash(key, m_secret));
            m_challenges.insert(key, number == 0 ? 1 : number);
        }
        Send(Prefix + "challenge rcon " + QByteArray::number(m_challenges.value(key)) + "\n" + '\0', client,
             clientPort);
    } else if (request.startsWith("rcon ")) {
        AnswerCommand(request, client, clientPort);
    }
}

void PracticeServer::AnswerCommand(const QByteArray &request, const QHostAddress &client, quint16 clientPort)
{
    qsizetype position = 5; // after "rcon "
    const QByteArray challenge = Word(request, position);
    QByteArray password;
    if (request.mid(position, 1) == "\"") {
        const qsizetype close = request.indexOf('"', position + 1);
        const qsizetype end = close < 0 ? request.size() : close;
        password = request.mid(position + 1, end - position - 1);
        position = qMin(request.size(), end + 2); // the closing quote and the space after it
    } else {
        password = Word(request, position);
    }
    QByteArray command = request.mid(position);
    while (command.endsWith('\n') || command.endsWith('\0'))
        command.chop(1);

    const bool xash = m_options.style == ServerStyle::Xash;
    if (xash ? SendXashRefusal(password, client, clientPort)
             : SendRehldsRefusal(challenge, password, client, clientPort))
        return;
    m_accepted.append(command);
    const QList<QByteArray> texts = RunCommand(command);
    if (xash) {
        SendLines(texts.join(), client, clientPort);
    } else {
        for (const QByteArray &text : texts)
            SendPrint(text, client, clientPort);
    }
    if (m_options.restartAfter > 0 && ++m_acceptedSinceRestart == m_options.restartAfter)
        Restart();
}

// ReHLDS keeps one challenge per address. For an address it has none for (it never asked, or
// asked before a restart) the reject is all it sends. A wrong number for an address that has one
// gets the "Bad challenge." reject and then "Bad rcon_password.", as GoldSrc servers answer it, so
// that a client tells a mangled number from a lost challenge, which only asking anew cures.
bool PracticeServer::SendRehldsRefusal(const QByteArray &challenge, const QByteArray &password,
                                       const QHostAddress &client, quint16 clientPort)
{
    const quint32 expected = ChallengeFor(client);
    if (expected == 0) {
        Send(Prefix + "9No challenge for your address.\n" + '\0', client, clientPort);
        return true;
    }
    if (challenge != QByteArray::number(expected)) {
        Send(Prefix + "9Bad challenge.\n" + '\0', client, clientPort);
        SendPrint("Bad rcon_password.\n", client, clientPort);
        return true;
    }
    if (m_options.password.isEmpty()) {
        SendPrint("Bad rcon_password.\nNo password set for this server.\n", client, clientPort);
        return true;
    }
    if (password != m_options.password) {
        SendPrint("Bad rcon_password.\n", client, clientPort);
        return true;
    }
    return false;
}

// Xash3D checks no challenge. It refuses a wrong password, or any when it has none, while the
// output already goes to the client, so the refusal comes as one line and the end datagram, as
// every command's output does.
bool PracticeServer::SendXashRefusal(const QByteArray &password, const QHostAddress &client, quint16 clientPort)
{
    if (!m_options.password.isEmpty() && password == m_options.password)
        return false;
    SendLines("Bad rcon_password.\n", client, clientPort);
    return true;
}

QList<QByteArray> PracticeServer::RunCommand(const QByteArray &command)
{
    qsizetype position = 0;
    const QByteArray name = Word(command.trimmed(), position);
    const QByteArray arguments = command.trimmed().mid(position);
    const bool xash = m_options.style == ServerStyle::Xash;

    if (name.isEmpty())
        return {QByteArray()};
    if (name == "status" && xash)
        return {XashStatusText(m_options.players, m_options.bots, m_options.connecting)};
    if (name == "status")
        return SplitIntoPrintTexts(PracticeStatusText(m_options.players, Port(), m_options.bots, m_options.connecting));
    if (name == "users" && !xash)
        return SplitIntoPrintTexts(PracticeUsersText(m_options.players, m_options.connecting));
    if (name == "echo")
        return {EchoText(arguments)};
    if (name == "cvarlist") {
        QByteArray text;
        for (int i = 0; i < 120; ++i) {
            const QByteArray cvar = "sv_cvar_" + QByteArray::number(i).rightJustified(4, '0');
            const QByteArray value = QByteArray::number(i * 37 % 1000);
            text += xash ? ' ' + cvar.leftJustified(32, ' ') + " \"^2" + value + "^7\" ^3practice variable^7\n"
                         : cvar + "                : " + value + '\n';
        }
        if (xash)
            return {text + "\n120 cvars\n"};
        text += "120 total convars\n";
        // The first datagram is made long enough to travel as split fragments.
        return SplitIntoPrintTexts(text, 2 * FlushLimit);
    }
    if (const std::optional<QByteArray> text = RunCvar(name, arguments, xash))
        return {*text};
    if (xash)
        return {"^3Warning: ^7Unknown command \"" + name + "\"\n"};
    // ReHLDS prints nothing for an unknown command unless told to.
    return {m_options.echoUnknown ? "Unknown command: " + name + '\n' : QByteArray()};
}

// A cvar's value, or nothing once a value is given and set; no text for a name that is no cvar.
// Xash3D adds the default value, in colour.
std::optional<QByteArray> PracticeServer::RunCvar(const QByteArray &name, const QByteArray &arguments, bool withDefault)
{
    for (auto &[cvar, value] : m_cvars) {
        if (cvar != name)
            continue;
        if (arguments.isEmpty()) {
            const QByteArray text = '"' + cvar + "\" is \"" + value + '"';
            for (const auto &[defaultName, defaultValue] : DefaultCvars) {
                if (withDefault && cvar == defaultName)
                    return text + " ( ^3\"" + defaultValue + "\"^7 )\n";
            }
            return text + '\n';
        }
        value = arguments;
        if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"'))
            value = value.sliced(1, value.size() - 2);
        return QByteArray();
    }
    return std::nullopt;
}

void PracticeServer::SendPrint(const QByteArray &text, const QHostAddress &client, quint16 clientPort)
{
    const QByteArray header = m_options.printHeader ? Prefix + "print\n" : Prefix + 'l';
    const QByteArray datagram = header + text + '\0' + '\0';
    if (datagram.size() <= LongestUnsplitDatagram) {
        Send(datagram, client, clientPort);
        return;
    }
    const qint32 sequence = ++m_splitSequence;
    const int count = static_cast<int>((datagram.size() + LargestSplitPayload - 1) / LargestSplitPayload);
    for (int index = 0; index < count; ++index) {
        QByteArray fragment = SplitPrefix;
        char sequenceBytes[4];
        qToLittleEndian<qint32>(sequence, sequenceBytes);
        fragment.append(sequenceBytes, 4);
        fragment.append(static_cast<char>(index << 4 | count));
        fragment.append(datagram.mid(index * LargestSplitPayload, LargestSplitPayload));
        Send(fragment, client, clientPort);
    }
}

// Xash3D sends each line of output as its own datagram and ends with one holding only the header.
void PracticeServer::SendLines(const QByteArray &text, const QHostAddress &client, quint16 clientPort)
{
    for (qsizetype start = 0; start < text.size();) {
        const qsizetype lineEnd = text.indexOf('\n', start);
        const qsizetype end = lineEnd < 0 ? text.size() : lineEnd + 1;
        Send(XashHeader + text.mid(start, end - start), client, clientPort);
        start = end;
    }
    Send(XashHeader, client, clientPort);
}

void PracticeServer::Send(const QByteArray &datagram, const QHostAddress &client, quint16 clientPort)
{
    m_socket.writeDatagram(datagram, client, clientPort);
}

// As a restarted server: no challenge handed out before is known, and new ones differ.
void PracticeServer::Restart()
{
    m_challenges.clear();
    m_secret = QRandomGenerator::global()->generate64();
    m_acceptedSinceRestart = 0;
}

void PracticeServer::AcceptConnections()
{
    while (QTcpSocket *socket = m_tcpServer.nextPendingConnection()) {
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        if (m_wrongPasswords.value(socket->peerAddress().toString()) >= WrongPasswordsBeforeBan) {
            socket->disconnectFromHost();
            continue;
        }
        m_connections.insert(socket, {});
        connect(socket, &QObject::destroyed, this, [this, socket] { m_connections.remove(socket); });
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { ReadPackets(socket); });
    }
}

// The stream arrives in pieces of any length; each whole packet is answered as it is in.
void PracticeServer::ReadPackets(QTcpSocket *socket)
{
    SourceConnection &connection = m_connections[socket];
    connection.received += socket->readAll();
    while (socket->state() == QAbstractSocket::ConnectedState && connection.received.size() >= 4) {
        const qint32 size = qFromLittleEndian<qint32>(connection.received.constData());
        if (size < SmallestPacket || size > LargestRequest) {
            socket->disconnectFromHost();
            return;
        }
        if (connection.received.size() < 4 + size)
            return;
        const QByteArray packet = connection.received.sliced(4, size);
        connection.received.remove(0, 4 + size);
        const qint32 id = qFromLittleEndian<qint32>(packet.constData());
        const qint32 type = qFromLittleEndian<qint32>(packet.constData() + 4);
        QByteArray body = packet.sliced(8);
        body.truncate(body.indexOf('\0'));
        AnswerPacket(socket, connection, id, type, body);
    }
}

void PracticeServer::AnswerPacket(QTcpSocket *socket, SourceConnection &connection, qint32 id, qint32 type,
                                  const QByteArray &body)
{
    if (type == Auth) {
        LogIn(socket, connection, id, body);
        return;
    }
    // Source servers ignore, or drop, a connection's packets until it has logged in; closing it
    // tells a client at once, where silence would leave it waiting out its timeout.
    if (!connection.loggedIn) {
        socket->disconnectFromHost();
        return;
    }
    if (type == ExecCommand) {
        m_accepted.append(body);
        const QByteArray output = RunSourceCommand(body);
        qsizetype start = 0;
        do {
            socket->write(SourcePacket(id, ResponseValue, output.mid(start, LongestBody)));
            start += LongestBody;
        } while (start < output.size());
    } else if (type == ResponseValue) {
        // Mirrored once the output before it is out, and followed, as real servers do, by a packet
        // holding 00 00 00 01: clients take the mirror for the end of the output.
        socket->write(SourcePacket(id, ResponseValue, {}));
        socket->write(SourcePacket(id, ResponseValue, QByteArray("\0\0\0\1", 4)));
    }
}

// An empty response value first, then the answer: the request's id when the password is right, -1
// when it is wrong, and then the connection is closed. The third wrong one from an address bans it.
void PracticeServer::LogIn(QTcpSocket *socket, SourceConnection &connection, qint32 id, const QByteArray &password)
{
    connection.loggedIn = !m_options.password.isEmpty() && password == m_options.password;
    socket->write(SourcePacket(id, ResponseValue, {}));
    socket->write(SourcePacket(connection.loggedIn ? id : -1, AuthResponse, {}));
    if (connection.loggedIn)
        return;
    ++m_wrongPasswords[socket->peerAddress().toString()];
    socket->disconnectFromHost();
}

// The same commands as over UDP, as a Source server answers them: its own status and cvarlist
// layouts, no users command, and unknown commands named.
QByteArray PracticeServer::RunSourceCommand(const QByteArray &command)
{
    qsizetype position = 0;
    const QByteArray name = Word(command.trimmed(), position);
    const QByteArray arguments = command.trimmed().mid(position);
    if (name.isEmpty())
        return {};
    if (name == "status")
        return PracticeSourceStatusText(m_options.players, Port(), m_options.bots, m_options.connecting);
    if (name == "cvarlist")
        return SourceCvarlistText();
    if (name == "echo")
        return EchoText(arguments);
    if (const std::optional<QByteArray> text = RunCvar(name, arguments, false))
        return *text;
    return "Unknown command \"" + name + "\"\n";
}
