#include "practiceserver.h"

#include <QNetworkDatagram>
#include <QRandomGenerator>
#include <QtEndian>

namespace {

const QByteArray Prefix("\xFF\xFF\xFF\xFF", 4);
const QByteArray SplitPrefix("\xFE\xFF\xFF\xFF", 4);
constexpr qsizetype LongestRequest = 512; // text after the prefix; longer requests are dropped
constexpr qsizetype FlushLimit = 1399;
constexpr qsizetype LongestUnsplitDatagram = 1400;
constexpr qsizetype LargestSplitPayload = 1391;

const char *const PlayerNames[] = {"Alpha",  "Bravo",   "Charlie", "Delta",  "Echo",   "Foxtrot", "Golf",
                                   "Hotel",  "India",   "Juliett", "Kilo",   "Lima",   "Mike",    "November",
                                   "Oscar",  "Papa",    "Quebec",  "Romeo",  "Sierra", "Tango",   "Uniform",
                                   "Victor", "Whiskey", "Xray",    "Yankee", "Zulu"};
constexpr int NamedPlayers = sizeof(PlayerNames) / sizeof(PlayerNames[0]);

QByteArray PlayerName(int i)
{
    return i < NamedPlayers ? QByteArray(PlayerNames[i]) : "Cadet_" + QByteArray::number(i).rightJustified(2, '0');
}

QByteArray UniqueId(int i)
{
    return "STEAM_0:" + QByteArray::number(i % 2) + ':' + QByteArray::number(1000 + 77 * i);
}

QByteArray Word(const QByteArray &text, qsizetype &position)
{
    const qsizetype space = text.indexOf(' ', position);
    const qsizetype end = space < 0 ? text.size() : space;
    QByteArray word = text.mid(position, end - position);
    position = space < 0 ? text.size() : space + 1;
    return word;
}

} // namespace

QByteArray PracticeUsersText(int players)
{
    QByteArray text = "userid : uniqueid : name\n------ : ---------: ----\n";
    for (int i = 0; i < players; ++i)
        text += QByteArray::number(2 + i).rightJustified(6, ' ') + " : " + UniqueId(i) + " : " + PlayerName(i) + '\n';
    return text + QByteArray::number(players) + " users\n";
}

QByteArray PracticeStatusText(int players, quint16 port)
{
    QByteArray text = "hostname:  Practice Server\n"
                      "version :  48/1.1.2.7/Stdio 8684 secure  (10)\n"
                      "tcp/ip  :  127.0.0.1:" +
                      QByteArray::number(port) +
                      "\n"
                      "map     :  de_dust2 at: 0 x, 0 y, 0 z\n"
                      "players :  " +
                      QByteArray::number(players) + " active (32 max)\n\n" +
                      "#      name userid uniqueid frag time ping loss adr\n";
    for (int i = 0; i < players; ++i) {
        text += "#" + QByteArray::number(i + 1).rightJustified(2, ' ') + " \"" + PlayerName(i) + "\" " +
                QByteArray::number(2 + i) + ' ' + UniqueId(i) + "   " + QByteArray::number(3 * i % 40) +
                " 11:" + QByteArray::number(10 + i % 50) + "   " + QByteArray::number(20 + i) +
                "    0 127.0.0.1:27005\n";
    }
    return text + QByteArray::number(players) + " users\n";
}

QList<QByteArray> SplitIntoPrintTexts(const QByteArray &text, qsizetype firstLimit)
{
    QList<QByteArray> texts;
    QByteArray current;
    qsizetype limit = firstLimit;
    QList<QByteArray> lines = text.split('\n');
    if (text.endsWith('\n'))
        lines.removeLast();
    for (const QByteArray &line : lines) {
        const QByteArray withEnd = line + '\n';
        if (!current.isEmpty() && current.size() + withEnd.size() > limit) {
            texts.append(current);
            current.clear();
            limit = FlushLimit;
        }
        current += withEnd;
    }
    if (!current.isEmpty() || texts.isEmpty())
        texts.append(current);
    return texts;
}

PracticeServer::PracticeServer(PracticeServerOptions options, QObject *parent)
    : QObject(parent), m_options(std::move(options))
{
    m_cvars = {{"hostname", "Practice Server"}, {"sv_gravity", "800"},    {"sv_cheats", "0"},
               {"mp_timelimit", "20"},          {"mp_friendlyfire", "0"}, {"mp_roundtime", "5"},
               {"mp_freezetime", "6"},          {"mp_c4timer", "35"},     {"sv_maxspeed", "320"},
               {"mp_startmoney", "800"},        {"sv_alltalk", "0"},      {"mp_autokick", "1"}};
    connect(&m_socket, &QUdpSocket::readyRead, this, &PracticeServer::ReadPendingDatagrams);
}

bool PracticeServer::Start()
{
    return m_socket.bind(QHostAddress::LocalHost, m_options.port, QAbstractSocket::DontShareAddress);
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
        const QString key = client.toString();
        if (!m_challenges.contains(key))
            m_challenges.insert(key, QRandomGenerator::global()->generate());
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

    const quint32 expected = ChallengeFor(client);
    if (expected == 0 || challenge != QByteArray::number(expected)) {
        Send(Prefix + "9Bad challenge.\n" + '\0', client, clientPort);
        SendPrint("Bad rcon_password.\n", client, clientPort);
        return;
    }
    if (m_options.password.isEmpty()) {
        SendPrint("Bad rcon_password.\nNo password set for this server.\n", client, clientPort);
        return;
    }
    if (password != m_options.password) {
        SendPrint("Bad rcon_password.\n", client, clientPort);
        return;
    }
    m_accepted.append(command);
    for (const QByteArray &text : RunCommand(command))
        SendPrint(text, client, clientPort);
}

QList<QByteArray> PracticeServer::RunCommand(const QByteArray &command)
{
    qsizetype position = 0;
    const QByteArray name = Word(command.trimmed(), position);
    const QByteArray arguments = command.trimmed().mid(position);

    if (name == "status")
        return SplitIntoPrintTexts(PracticeStatusText(m_options.players, Port()));
    if (name == "users")
        return SplitIntoPrintTexts(PracticeUsersText(m_options.players));
    if (name == "echo")
        return {arguments + '\n'};
    if (name == "cvarlist") {
        QByteArray text;
        for (int i = 0; i < 120; ++i)
            text += "sv_cvar_" + QByteArray::number(i).rightJustified(4, '0') + "                : " +
                    QByteArray::number(i * 37 % 1000) + '\n';
        text += "120 total convars\n";
        // The first datagram is made long enough to travel as split fragments.
        return SplitIntoPrintTexts(text, 2 * FlushLimit);
    }
    for (auto &[cvar, value] : m_cvars) {
        if (cvar != name)
            continue;
        if (arguments.isEmpty())
            return {'"' + cvar + "\" is \"" + value + "\"\n"};
        value = arguments;
        if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"'))
            value = value.sliced(1, value.size() - 2);
        return {QByteArray()};
    }
    return {"Unknown command: " + name + '\n'};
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

void PracticeServer::Send(const QByteArray &datagram, const QHostAddress &client, quint16 clientPort)
{
    m_socket.writeDatagram(datagram, client, clientPort);
}
