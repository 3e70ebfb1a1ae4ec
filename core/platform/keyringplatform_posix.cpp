#include "keyringplatform.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusReply>
#include <QStringList>

// The keyrings QtKeychain reaches on the session bus: the Secret Service (GNOME Keyring, KeePassXC,
// KWallet's newer versions) and KWallet's own daemons. Asking the bus daemon what it knows takes
// no keyring's time: a locked keyring is not asked.
std::optional<QString> WhyNoKeyringService()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return QStringLiteral("no D-Bus session bus: %1").arg(bus.lastError().message());
    QDBusConnectionInterface *daemon = bus.interface();
    if (!daemon)
        return QStringLiteral("the D-Bus session bus names no services");
    const QStringList services = {QStringLiteral("org.freedesktop.secrets"), QStringLiteral("org.kde.kwalletd6"),
                                  QStringLiteral("org.kde.kwalletd5")};
    const QDBusReply<QStringList> activatable = daemon->activatableServiceNames();
    for (const QString &service : services) {
        if (daemon->isServiceRegistered(service) || (activatable.isValid() && activatable.value().contains(service)))
            return std::nullopt;
    }
    return QStringLiteral("neither the Secret Service nor KWallet is on the D-Bus session bus");
}
