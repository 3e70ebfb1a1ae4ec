#include "practiceserver.h"

#include "clock.h"
#include "practiceengine.h"

#include <QNetworkDatagram>
#include <QRandomGenerator>
#include <QTcpSocket>
#include <QTimer>
#include <QtEndian>

namespace {

const QByteArray Prefix("\xFF\xFF\xFF\xFF", 4);
const QByteArray SplitPrefix("\xFE\xFF\xFF\xFF", 4);
constexpr qsizetype LongestRequest = 512; // text after the prefix; longer requests are dropped
// A print datagram past this travels as split fragments; no line of an engine that sends one a
// datagram comes near it.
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
// With the system picking, TCP may find the number UDP got taken; so many picks are tried.
constexpr int PortPicks = 8;
// Wrong passwords from one address are counted over this long, as ReHLDS counts them.
constexpr qint64 BanWindowMs = 30000;

const std::pair<const char *, const char *> DefaultCvars[] = {
    {"hostname", "Practice Server"}, {"sv_gravity", "800"},    {"sv_cheats", "0"},     {"mp_timelimit", "20"},
    {"mp_friendlyfire", "0"},        {"mp_roundtime", "5"},    {"mp_freezetime", "6"}, {"mp_c4timer", "35"},
    {"sv_maxspeed", "320"},          {"mp_startmoney", "800"}, {"sv_alltalk", "0"},    {"mp_autokick", "1"}};

QByteArray DefaultValue(const QByteArray &cvar)
{
    for (const auto &[name, value] : DefaultCvars) {
        if (cvar == name)
            return value;
    }
    return {};
}

QByteArray Word(const QByteArray &text, qsizetype &position)
{
    const qsizetype space = text.indexOf(' ', position);
    const qsizetype end = space < 0 ? text.size() : space;
    QByteArray word = text.mid(position, end - position);
    position = space < 0 ? text.size() : space + 1;
    return word;
}

// A command as the engine prints it: one of its commands, a cvar (the server's, whichever engine
// answers), or a name it does not know.
EngineOutput RunCommand(const EngineDescription &engine, QList<std::pair<QByteArray, QByteArray>> &cvars,
                        PracticeRoster &roster, const QByteArray &command)
{
    qsizetype position = 0;
    const QByteArray name = Word(command.trimmed(), position);
    const QByteArray arguments = command.trimmed().mid(position);
    if (name.isEmpty())
        return {};
    for (const EngineCommand &known : engine.commands) {
        if (known.name == name && known.change)
            return {known.change(roster, arguments), known.firstFlush};
        if (known.name == name)
            return {known.print(roster, arguments), known.firstFlush};
    }
    for (auto &[cvar, value] : cvars) {
        if (cvar != name)
            continue;
        if (arguments.isEmpty())
            return {engine.cvarValue(cvar, value, DefaultValue(cvar))};
        value = arguments;
        if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"'))
            value = value.sliced(1, value.size() - 2);
        return {};
    }
    return {engine.unknownCommand(name)};
}

// The refusal a command meets, or none: the challenge first, where the engine hands them out, then
// the password.
const EngineRefusal *RefusalFor(const ChallengeWays &ways, quint32 expected, const QByteArray &challenge,
                                const QByteArray &password, const QByteArray &serverPassword)
{
    if (!ways.challengeReply.isEmpty() && expected == 0)
        return &ways.noChallenge;
    if (!ways.challengeReply.isEmpty() && challenge != QByteArray::number(expected))
        return &ways.badChallenge;
    if (serverPassword.isEmpty())
        return &ways.noPassword;
    if (password != serverPassword)
        return &ways.wrongPassword;
    return nullptr;
}

// The lines of a text, each with its line feed, the last one with or without.
QList<QByteArray> Lines(const QByteArray &text)
{
    QList<QByteArray> lines;
    for (qsizetype start = 0; start < text.size();) {
        const qsizetype lineEnd = text.indexOf('\n', start);
        const qsizetype end = lineEnd < 0 ? text.size() : lineEnd + 1;
        lines.append(text.mid(start, end - start));
        start = end;
    }
    return lines;
}

// An address as the ban rule keeps it, the same for UDP and TCP.
QString AddressKey(const QHostAddress &address)
{
    bool isIPv4 = false;
    const quint32 ipv4 = address.toIPv4Address(&isIPv4);
    return isIPv4 ? QHostAddress(ipv4).toString() : address.toString();
}

QByteArray SourcePacket(qint32 id, qint32 type, const QByteArray &body)
{
    char head[12];
    qToLittleEndian<qint32>(static_cast<qint32>(body.size()) + SmallestPacket, head);
    qToLittleEndian<qint32>(id, head + 4);
    qToLittleEndian<qint32>(type, head + 8);
    return QByteArray(head, sizeof head) + body + '\0' + '\0';
}

} // namespace

QList<QByteArray> SplitIntoPrintTexts(const QByteArray &text, qsizetype firstLimit)
{
    QList<QByteArray> texts{text.first(qMin(firstLimit, text.size()))};
    for (qsizetype start = texts.first().size(); start < text.size(); start += PrintFlushLimit)
        texts.append(text.mid(start, PrintFlushLimit));
    return texts;
}

PracticeServer::PracticeServer(PracticeServerOptions options, QObject *parent)
    : QObject(parent), m_options(std::move(options)),
      m_udpEngine(std::make_unique<const EngineDescription>(UdpEngineFor(m_options))),
      m_tcpEngine(std::make_unique<const EngineDescription>(SourceEngine())),
      m_roster(std::make_unique<PracticeRoster>()), m_secret(QRandomGenerator::global()->generate64())
{
    Q_ASSERT(m_udpEngine->challengeProtocol && m_tcpEngine->sourceProtocol);
    for (const auto &[cvar, value] : DefaultCvars)
        m_cvars.emplaceBack(cvar, value);
    connect(&m_socket, &QUdpSocket::readyRead, this, &PracticeServer::ReadPendingDatagrams);
    connect(&m_tcpServer, &QTcpServer::newConnection, this, &PracticeServer::AcceptConnections);
}

PracticeServer::~PracticeServer() = default;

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

EngineOutput PracticeServer::Run(const EngineDescription &engine, const QByteArray &command)
{
    m_roster->players = m_options.players;
    m_roster->bots = m_options.bots;
    m_roster->connecting = m_options.connecting;
    m_roster->port = Port();
    return RunCommand(engine, m_cvars, *m_roster, command);
}

const ChallengeWays &PracticeServer::UdpWays() const
{
    return *m_udpEngine->challengeProtocol;
}

const SourceWays &PracticeServer::TcpWays() const
{
    return *m_tcpEngine->sourceProtocol;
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
    if (Banned(client)) {
        Send(Prefix + UdpWays().banned, client, clientPort);
        return;
    }
    const QByteArray request = datagram.sliced(Prefix.size());
    if (request.size() >= LongestRequest)
        return;
    if (request.startsWith("challenge rcon"))
        AnswerChallengeRequest(client, clientPort);
    else if (request.startsWith("rcon "))
        AnswerCommand(request, client, clientPort);
}

void PracticeServer::AnswerChallengeRequest(const QHostAddress &client, quint16 clientPort)
{
    if (UdpWays().challengeReply.isEmpty())
        return;
    const QString key = client.toString();
    if (!m_challenges.contains(key)) {
        const quint32 number = static_cast<quint32>(qHash(key, m_secret));
        m_challenges.insert(key, number == 0 ? 1 : number);
    }
    Send(Prefix + UdpWays().challengeReply + QByteArray::number(m_challenges.value(key)) + "\n" + '\0', client,
         clientPort);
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

    if (const EngineRefusal *refusal =
            RefusalFor(UdpWays(), ChallengeFor(client), challenge, password, m_options.password)) {
        if (!refusal->reject.isEmpty())
            Send(Prefix + '9' + refusal->reject + '\0', client, clientPort);
        if (!refusal->print.isEmpty())
            SendOutput({refusal->print}, client, clientPort);
        // Only a password tried with the right challenge counts: a stale challenge says nothing
        // of the password.
        if (refusal == &UdpWays().wrongPassword)
            CountWrongPassword(client);
        return;
    }
    m_accepted.append(command);
    SendOutput(Run(*m_udpEngine, command), client, clientPort);
    if (m_options.restartAfter > 0 && ++m_acceptedSinceRestart == m_options.restartAfter)
        Restart();
}

void PracticeServer::SendOutput(const EngineOutput &output, const QHostAddress &client, quint16 clientPort)
{
    const ChallengeWays &ways = UdpWays();
    const QList<QByteArray> texts = ways.breaks == PrintBreaks::AfterEachLine
                                        ? Lines(output.text)
                                        : SplitIntoPrintTexts(output.text, output.firstFlush);
    for (const QByteArray &text : texts)
        SendPrint(text, client, clientPort);
    if (ways.endsWithEmptyPrint)
        SendPrint({}, client, clientPort);
}

void PracticeServer::SendPrint(const QByteArray &text, const QHostAddress &client, quint16 clientPort)
{
    const QByteArray datagram = Prefix + UdpWays().printHeader + text + UdpWays().printTrailer;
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
        if (Banned(socket->peerAddress())) {
            socket->disconnectFromHost();
            continue;
        }
        SourceConnection &connection = m_connections[socket];
        connection.gap = new ClockTimer(socket);
        connection.gap->setSingleShot(true);
        connect(connection.gap, &ClockTimer::timeout, this, [this, socket] { SendAfterGap(socket); });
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
            Close(socket, connection);
            return;
        }
        if (connection.received.size() < 4 + size)
            break;
        const QByteArray packet = connection.received.sliced(4, size);
        connection.received.remove(0, 4 + size);
        const qint32 id = qFromLittleEndian<qint32>(packet.constData());
        const qint32 type = qFromLittleEndian<qint32>(packet.constData() + 4);
        QByteArray body = packet.sliced(8);
        body.truncate(body.indexOf('\0'));
        AnswerPacket(socket, connection, id, type, body);
    }
    Write(socket, connection);
}

void PracticeServer::AnswerPacket(QTcpSocket *socket, SourceConnection &connection, qint32 id, qint32 type,
                                  const QByteArray &body)
{
    // A server that takes no type-0 packet drops the connection at one; what it would have
    // answered from the same read (a command sent with it) never goes out.
    if (type == ResponseValue && m_options.dropOnEmptyPacket) {
        connection.unwritten.clear();
        connection.queued.clear();
        connection.gap->stop();
        socket->disconnectFromHost();
        return;
    }
    if (type == Auth) {
        LogIn(socket, connection, id, body);
        return;
    }
    // Source servers ignore, or drop, a connection's packets until it has logged in; closing it
    // tells a client at once, where silence would leave it waiting out its timeout. A connection
    // kept open for another login is left waiting.
    if (!connection.loggedIn) {
        if (!m_options.keepOpenAfterRefusal)
            Close(socket, connection);
        return;
    }
    if (type == ExecCommand) {
        m_accepted.append(body);
        const QByteArray output = Run(*m_tcpEngine, body).text;
        qsizetype start = 0;
        do {
            SendPacket(connection, SourcePacket(id, m_options.outputType, output.mid(start, TcpWays().longestBody)),
                       start > 0 && m_options.outputGapMs > 0);
            start += TcpWays().longestBody;
        } while (start < output.size());
        if (m_options.outputType != ResponseValue)
            SendPacket(connection, SourcePacket(id, m_options.outputType, {}));
    } else if (type == ResponseValue && m_options.mirror) {
        for (const QByteArray &mirrored : TcpWays().mirror)
            SendPacket(connection, SourcePacket(id, ResponseValue, mirrored));
    }
}

void PracticeServer::LogIn(QTcpSocket *socket, SourceConnection &connection, qint32 id, const QByteArray &password)
{
    m_logins.append(password);
    connection.loggedIn = !m_options.password.isEmpty() && password == m_options.password;
    for (const QByteArray &body : TcpWays().beforeLoginAnswer)
        SendPacket(connection, SourcePacket(id, ResponseValue, body));
    if (m_options.tcpLoginWrites > 1 && connection.queued.isEmpty())
        Write(socket, connection);
    const qint32 takenId = m_options.loginIdZero ? 0 : id;
    if (m_options.loginAnswerGapMs > 0 && connection.loggedIn && connection.queued.isEmpty()) {
        Write(socket, connection);
        const QByteArray answer = SourcePacket(takenId, AuthResponse, {});
        QTimer::singleShot(m_options.loginAnswerGapMs, socket, [this, socket, answer] {
            const auto found = m_connections.find(socket);
            if (found == m_connections.end() || socket->state() != QAbstractSocket::ConnectedState)
                return;
            found->unwritten += answer;
            Write(socket, *found);
        });
        return;
    }
    SendPacket(connection, SourcePacket(connection.loggedIn ? takenId : TcpWays().refusedLoginId, AuthResponse, {}));
    if (connection.loggedIn)
        return;
    if (!m_options.password.isEmpty())
        CountWrongPassword(socket->peerAddress());
    if (!m_options.keepOpenAfterRefusal)
        Close(socket, connection);
}

// A packet goes into the connection's next write, unless output spread over time is still
// going out ahead of it; then it waits its turn behind.
void PracticeServer::SendPacket(SourceConnection &connection, const QByteArray &packet, bool afterGap)
{
    if (!afterGap && connection.queued.isEmpty()) {
        connection.unwritten += packet;
        return;
    }
    connection.queued.append({packet, afterGap});
    if (!connection.gap->isActive())
        connection.gap->start(m_options.outputGapMs);
}

// The gap is over: the packet that waited for it goes out, with those behind it up to the next
// that waits for a gap.
void PracticeServer::SendAfterGap(QTcpSocket *socket)
{
    const auto found = m_connections.find(socket);
    if (found == m_connections.end() || socket->state() != QAbstractSocket::ConnectedState)
        return;
    SourceConnection &connection = *found;
    do
        connection.unwritten += connection.queued.takeFirst().packet;
    while (!connection.queued.isEmpty() && !connection.queued.first().afterGap);
    Write(socket, connection);
    if (!connection.queued.isEmpty())
        connection.gap->start(m_options.outputGapMs);
}

void PracticeServer::Write(QTcpSocket *socket, SourceConnection &connection)
{
    if (connection.unwritten.isEmpty())
        return;
    m_tcpWrites.append(connection.unwritten);
    socket->write(connection.unwritten);
    socket->flush();
    connection.unwritten.clear();
}

// After what was answered; output still waiting behind a gap is dropped with the connection.
void PracticeServer::Close(QTcpSocket *socket, SourceConnection &connection)
{
    Write(socket, connection);
    connection.queued.clear();
    connection.gap->stop();
    socket->disconnectFromHost();
}

bool PracticeServer::Banned(const QHostAddress &client) const
{
    return m_banned.contains(AddressKey(client));
}

// Once the address has had its last wrong password, it is banned, and its open connections are
// closed after what was written to them.
void PracticeServer::CountWrongPassword(const QHostAddress &client)
{
    if (m_options.banAfter <= 0)
        return;
    const QString key = AddressKey(client);
    const qint64 now = Clock::Current().NowMs();
    QList<qint64> &times = m_wrongPasswordTimes[key];
    times.removeIf([now](qint64 at) { return now - at > BanWindowMs; });
    times.append(now);
    if (times.size() < m_options.banAfter)
        return;
    m_wrongPasswordTimes.remove(key);
    m_banned.insert(key);
    for (auto connection = m_connections.begin(); connection != m_connections.end(); ++connection) {
        if (AddressKey(connection.key()->peerAddress()) == key)
            Close(connection.key(), *connection);
    }
}
