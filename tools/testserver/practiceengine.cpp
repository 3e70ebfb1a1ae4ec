#include "practiceengine.h"

namespace {

const char *const PlayerNames[] = {"Alpha",  "Bravo",   "Charlie", "Delta",  "Echo",   "Foxtrot", "Golf",
                                   "Hotel",  "India",   "Juliett", "Kilo",   "Lima",   "Mike",    "November",
                                   "Oscar",  "Papa",    "Quebec",  "Romeo",  "Sierra", "Tango",   "Uniform",
                                   "Victor", "Whiskey", "Xray",    "Yankee", "Zulu"};
constexpr int NamedPlayers = sizeof(PlayerNames) / sizeof(PlayerNames[0]);

// Bot names that try a reader: a colon and markup in one, cut at the engines' 31 characters; the
// later ones long, so that few rows fill a datagram.
const char *const BotNames[] = {"Alice", "Bob", "Carol", "Dave:the<b>Destroyer_of_all_wor"};
constexpr int NamedBots = sizeof(BotNames) / sizeof(BotNames[0]);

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

} // namespace

QByteArray FakePlayerName(int i)
{
    return i < NamedPlayers ? QByteArray(PlayerNames[i]) : "Cadet_" + QByteArray::number(i).rightJustified(2, '0');
}

QByteArray FakeBotName(int i)
{
    return i < NamedBots ? QByteArray(BotNames[i])
                         : "Bot_Number_" + QByteArray::number(i).rightJustified(2, '0') + "_with_a_long_name";
}

QByteArray FakeUniqueId(int i, const char *universe)
{
    return universe + QByteArray::number(i % 2) + ':' + QByteArray::number(1000 + 77 * i);
}

QByteArray PaddedNumber(int value, qsizetype width)
{
    return QByteArray::number(value).rightJustified(width, ' ');
}

QByteArray EchoedWords(const PracticeRoster &, const QByteArray &arguments)
{
    QByteArray text;
    for (const QByteArray &word : CommandWords(arguments))
        text += word + ' ';
    return text + '\n';
}

QByteArray CvarIsText(const QByteArray &name, const QByteArray &value)
{
    return '"' + name + "\" is \"" + value + '"';
}

EngineDescription UdpEngineFor(const PracticeServerOptions &options)
{
    switch (options.style) {
    case ServerStyle::Xash:
        return XashEngine();
    case ServerStyle::Rehlds:
        break;
    }
    return GoldSrcEngine(options);
}
