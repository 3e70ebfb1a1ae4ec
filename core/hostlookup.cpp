/*
 * Turns a host the user typed into one address to connect to. A literal is answered directly; a
 * name goes to the replaceable resolver with a new ticket object as its context, and only an
 * answer whose ticket is still the current one reaches Ended, which emits either Found or
 * NotFound.
 */
#include "hostlookup.h"

#include <utility>

namespace {

void LookUpWithQt(const QString &name, QObject *context, std::function<void(const QHostInfo &)> done)
{
    const int id =
        QHostInfo::lookupHost(name, context, [done = std::move(done)](const QHostInfo &info) { done(info); });
    // A lookup nobody waits for any more frees its thread.
    QObject::connect(context, &QObject::destroyed, [id] { QHostInfo::abortHostLookup(id); });
}

NameResolver &Resolver()
{
    static NameResolver resolver = LookUpWithQt;
    return resolver;
}

} // namespace

QHostAddress ServerAddressOf(const QList<QHostAddress> &addresses)
{
    for (const QHostAddress &address : addresses) {
        if (address.protocol() == QAbstractSocket::IPv4Protocol)
            return address;
    }
    return addresses.isEmpty() ? QHostAddress() : addresses.first();
}

NameResolver SetNameResolver(NameResolver resolver)
{
    // Calling an empty std::function throws, so an empty resolver is replaced before it is stored.
    return std::exchange(Resolver(), resolver ? std::move(resolver) : NameResolver(LookUpWithQt));
}

QHostAddress ServerLookup::Begin(const QString &host)
{
    Cancel();
    QHostAddress literal;
    if (literal.setAddress(host))
        return literal;
    m_name = host;
    m_ticket = new QObject(this);
    QPointer<QObject> ticket = m_ticket;
    // After Cancel the old ticket lives on until the event loop deletes it, so its being alive is
    // not enough: it must also be the current one. The first test is needed because two null
    // pointers compare equal.
    Resolver()(host, m_ticket, [this, ticket](const QHostInfo &info) {
        if (ticket && ticket == m_ticket)
            Ended(info);
    });
    return {};
}

// Later, not at once: the lookup's answer may be what is being handled.
void ServerLookup::Cancel()
{
    if (QObject *ticket = m_ticket.data()) {
        m_ticket.clear();
        ticket->deleteLater();
    }
}

void ServerLookup::Ended(const QHostInfo &info)
{
    // The ticket goes before any signal, so a slot may call Begin again without its new lookup
    // being dropped.
    Cancel();
    const QHostAddress address = ServerAddressOf(info.addresses());
    if (info.error() == QHostInfo::NoError && !address.isNull())
        return emit Found(address);
    if (info.error() == QHostInfo::UnknownError)
        return emit NotFound(QStringLiteral("Cannot find the server %1: its name could not be looked up (%2). Check "
                                            "the address and this computer's network connection.")
                                 .arg(m_name, info.errorString()));
    // Also reached when the lookup reports no error but gives no address.
    emit NotFound(
        QStringLiteral("Cannot find the server %1: no computer of that name is known. Check the address.").arg(m_name));
}
