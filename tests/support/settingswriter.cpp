// settings-writer <file> <section> <rounds>: writes the keys Key0..Key9 of the section once per
// round, each with the value "<section>-<round>-<key>". Exits 1, with the reason on standard
// error, at the first write that fails.
#include "settings.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 4)
        return 2;
    const QString &file = args.at(1);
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
