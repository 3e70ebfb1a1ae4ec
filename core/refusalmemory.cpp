#include "refusalmemory.h"

QString RefusalMemory::ServerOf(const QHostAddress &address, quint16 port)
{
    return address.toString() + QLatin1Char(':') + QString::number(port);
}

void RefusalMemory::PersonAsks(const QString &server, const QString &password)
{
    if (server != m_server) {
        m_server = server;
        m_refused.clear();
        m_refusedAtMs.clear();
    }
    m_refused.removeAll(password);
    m_banned = false;
}

int RefusalMemory::Refused(const QString &password, bool banned, qint64 nowMs)
{
    if (!m_refused.contains(password))
        m_refused.append(password);
    m_banned = m_banned || banned;
    // One exactly CountedMs old still counts, as servers count it.
    m_refusedAtMs.removeIf([nowMs](qint64 at) { return nowMs - at > CountedMs; });
    m_refusedAtMs.append(nowMs);
    return static_cast<int>(m_refusedAtMs.size());
}

SendResult RefusalMemory::VerdictFor(const QString &password) const
{
    if (m_banned)
        return SendResult::Banned;
    return m_refused.contains(password) ? SendResult::PasswordRefused : SendResult::Sent;
}

QString RefusalCountText(const ServerRefusal &refusal)
{
    const QString count =
        refusal.Lately == 1 ? QStringLiteral("1 refusal") : QStringLiteral("%1 refusals").arg(refusal.Lately);
    const qint64 seconds = RefusalMemory::CountedMs / 1000;
    if (refusal.BanAfter <= 0)
        return QStringLiteral("%1 from this server within %2 seconds; servers ban an address after a few wrong "
                              "passwords.")
            .arg(count)
            .arg(seconds);
    const int left = refusal.BanAfter - refusal.Lately;
    if (left <= 0)
        return QStringLiteral("%1 from this server within %2 seconds: a server with ReHLDS's defaults bans an "
                              "address for good after %3.")
            .arg(count)
            .arg(seconds)
            .arg(refusal.BanAfter);
    return QStringLiteral("%1 from this server within %2 seconds: with ReHLDS's defaults (a ban for good after %3), "
                          "%4 more wrong %5 would ban this computer's address.")
        .arg(count)
        .arg(seconds)
        .arg(refusal.BanAfter)
        .arg(left)
        .arg(left == 1 ? QStringLiteral("password") : QStringLiteral("passwords"));
}
