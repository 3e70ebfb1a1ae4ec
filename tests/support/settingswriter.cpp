// settings-writer <file> <section> <rounds> [<user folder>]: writes the keys Key0..Key9 of the
// section once per round, each with the value "<section>-<round>-<key>". With a user folder, the
// first argument is the program folder and the file is where the programs' rule puts it. Exits
// 1, with the reason on standard error, at the first write that fails.
#include "settings.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 4 && args.size() != 5)
        return 2;
    const SettingsLocation file =
        args.size() == 5 ? LocateSettings(args.at(1), args.at(4)) : SettingsLocation(args.at(1));
    const QString &section = args.at(2);
    const int rounds = args.at(3).toInt();
    for (int round = 0; round < rounds; ++round) {
        for (int key = 0; key < 10; ++key) {
            if (const auto failure = WriteSetting(section, QStringLiteral("Key%1").arg(key),
                                                  QStringLiteral("%1-%2-%3").arg(section).arg(round).arg(key), file)) {
                std::fprintf(stderr, "%s\n", qPrintable(*failure));
                return 1;
            }
        }
    }
    return 0;
}
