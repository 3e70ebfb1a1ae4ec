// Figures for the shared core: the console's 17 settings reads at window load, the cleaning of
// one reply, and the reassembly of one split reply.
#include "benchtimer.h"
#include "datagrams.h"
#include "protocol.h"
#include "serverreply.h"
#include "settings.h"
#include "splitreassembly.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("rcon.ini"));
    {
        QFile shipped(QStringLiteral(KESTROW_SOURCE_DIR "/data/rcon.ini"));
        shipped.copy(file);
        QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
    }
    WriteSetting(QStringLiteral("MAIN"), QStringLiteral("LastIP"), QStringLiteral("192.168.0.10"), file);
    WriteSetting(QStringLiteral("MAIN"), QStringLiteral("LastPort"), QStringLiteral("27015"), file);

    const QStringList loadKeys = {QStringLiteral("FormFore"), QStringLiteral("FormBack"), QStringLiteral("FormFore"),
                                  QStringLiteral("FormBack"), QStringLiteral("FormFore"), QStringLiteral("FormBack"),
                                  QStringLiteral("ConFore"),  QStringLiteral("ConBack"),  QStringLiteral("TBoxFore"),
                                  QStringLiteral("TBoxFore"), QStringLiteral("TBoxFore"), QStringLiteral("TBoxFore"),
                                  QStringLiteral("TBoxBack"), QStringLiteral("TBoxBack"), QStringLiteral("TBoxBack")};
    const double load = MicrosecondsPerRun(500, [&] {
        ReadSetting(QStringLiteral("MAIN"), QStringLiteral("LastIP"), file);
        ReadSetting(QStringLiteral("MAIN"), QStringLiteral("LastPort"), file);
        for (const QString &key : loadKeys)
            ReadSetting(QStringLiteral("SCHEME"), key, file);
    });
    out << "settings: the 17 reads of the console's window load: " << load << " us\n";

    const double write = MicrosecondsPerRun(
        200, [&] { WriteSetting(QStringLiteral("MAIN"), QStringLiteral("LastIP"), QStringLiteral("10.0.0.1"), file); });
    out << "settings: one locked write (read, change, replace): " << write << " us\n";

    // What the console's close writes: the address, the port and six colours.
    QList<SettingValue> close;
    for (const char *key : {"LastIP", "LastPort"})
        close.append({QStringLiteral("MAIN"), QLatin1String(key), QStringLiteral("27015")});
    for (const char *key : {"FormBack", "FormFore", "ConFore", "ConBack", "TBoxFore", "TBoxBack"})
        close.append({QStringLiteral("SCHEME"), QLatin1String(key), QStringLiteral("15723753")});
    const double keyByKey = MicrosecondsPerRun(100, [&] {
        for (const SettingValue &value : close)
            WriteSetting(value.Section, value.Key, value.Value, file);
    });
    const double together = MicrosecondsPerRun(100, [&] { WriteSettings(close, file); });
    out << "settings: the console's close, 8 keys: " << keyByKey << " us one write each (as before), " << together
        << " us in one write\n";

    QByteArray reply = PacketPrefix + 'l';
    while (reply.size() < 1390)
        reply += "sv_cvar_0000                : 37\n";
    const double clean = MicrosecondsPerRun(20000, [&] { ReadServerDatagram(reply); });
    out << "protocol: ReadServerDatagram of a " << reply.size() << "-byte reply: " << clean << " us\n";

    SplitReassembler reassembler;
    const QByteArray payload(1391, 'x');
    qint32 sequence = 0;
    const double join = MicrosecondsPerRun(20000, [&] {
        ++sequence;
        reassembler.Add(SplitFragment(sequence, 0, 2, payload), 0);
        reassembler.Add(SplitFragment(sequence, 1, 2, payload), 0);
    });
    out << "endpoint: joining a reply of two full fragments: " << join << " us\n";
    return 0;
}
