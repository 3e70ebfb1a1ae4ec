// kestrow-store-address <settings file> <section> <address> <port>
// Stores the practice server's address as a window's last one (LastIP and LastPort of the
// section), so that `make run` opens the window with its boxes filled in. A section that holds
// an address already is left as it is, and so is every other byte of the file.
#include "settings.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTextStream>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    const QString name = QFileInfo(arguments.value(0, QStringLiteral("kestrow-store-address"))).fileName();
    QTextStream err(stderr);
    if (arguments.size() != 5) {
        err << "usage: " << name << " <settings file> <section> <address> <port>\n";
        return 2;
    }
    const SettingsLocation file(arguments.at(1));
    const QString &section = arguments.at(2);
    // An empty LastIP is no address either: the box it fills stays empty.
    if (!ReadSetting(section, QStringLiteral("LastIP"), file).isEmpty())
        return 0;
    if (const auto failure = WriteSettings({{section, QStringLiteral("LastIP"), arguments.at(3)},
                                            {section, QStringLiteral("LastPort"), arguments.at(4)}},
                                           file)) {
        err << name << ": " << file.File << ": " << *failure << '\n';
        return 1;
    }
    return 0;
}
