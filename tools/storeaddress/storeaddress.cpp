// kestrow-store-address <settings file> <section> <address> <port> [<stamp file>]
// Stores the practice server's address as a window's last one (LastIP and LastPort of the
// section), so that `make run` opens the window with its boxes filled in. A section that holds
// an address already is left as it is, and so is every other byte of the file, unless the stamp
// file says that address is the one this tool stored last: then the new one replaces it, and the
// stamp records it. An address a person saved in the window is never replaced.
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
    if (arguments.size() != 5 && arguments.size() != 6) {
        err << "usage: " << name << " <settings file> <section> <address> <port> [<stamp file>]\n";
        return 2;
    }
    const SettingsLocation file(arguments.at(1));
    const QString &section = arguments.at(2);
    const QString ip = QStringLiteral("LastIP");
    const QString port = QStringLiteral("LastPort");
    const QString storedIp = ReadSetting(section, ip, file);
    const QString storedPort = ReadSetting(section, port, file);
    const std::optional<SettingsLocation> stamp =
        arguments.size() == 6 ? std::optional(SettingsLocation(arguments.at(5))) : std::nullopt;
    // An empty LastIP is no address either: the box it fills stays empty.
    const bool ours = stamp && !storedIp.isEmpty() && ReadSetting(section, ip, *stamp) == storedIp &&
                      ReadSetting(section, port, *stamp) == storedPort;
    if (!storedIp.isEmpty() && !ours)
        return 0;
    if (storedIp == arguments.at(3) && storedPort == arguments.at(4))
        return 0;
    const QList<SettingValue> address{{section, ip, arguments.at(3)}, {section, port, arguments.at(4)}};
    if (const auto failure = WriteSettings(address, file)) {
        err << name << ": " << file.File << ": " << *failure << '\n';
        return 1;
    }
    if (stamp) {
        if (const auto failure = WriteSettings(address, *stamp)) {
            err << name << ": " << stamp->File << ": " << *failure << '\n';
            return 1;
        }
    }
    return 0;
}
