#pragma once

#include <QHostAddress>
#include <QHostInfo>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

// The address to talk to of those a name stands for: the first IPv4 one, as game servers listen
// on IPv4 and a lookup of a local name may give ::1 first; else the first. Null for none.
QHostAddress ServerAddressOf(const QList<QHostAddress> &addresses);

// How names are looked up: begins a lookup of name and, once it ends, calls done with what it
// found from the event loop of the caller's thread (never before it returns), unless context has gone by then (which
// also ends the lookup). The programs use Qt's own lookup threads; a test puts one of its own in place (a name server
// that never answers, say).
using NameResolver =
    std::function<void(const QString &name, QObject *context, std::function<void(const QHostInfo &)> done)>;
// From now on names are looked up with resolver; an empty one gives Qt's back. Returns the one
// that was in place.
NameResolver SetNameResolver(NameResolver resolver);

// One server's address as the user gave it: a literal address at once, a name looked up without
// blocking the window.
class ServerLookup : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // A literal IPv4 or IPv6 address comes back as it is, and no lookup is made. For a name a
    // null address comes back, and Found or NotFound follows, unless Cancel or Begin comes first.
    QHostAddress Begin(const QString &host);
    // The lookup under way, if any, is dropped: nothing follows from it.
    void Cancel();
    bool Pending() const { return !m_ticket.isNull(); }

signals:
    void Found(const QHostAddress &address);
    // Why, in words for the user that name the host and what to check.
    void NotFound(const QString &why);

private:
    void Ended(const QHostInfo &info);

    QPointer<QObject> m_ticket; // the context of the lookup waited for: deleted, its answer is dropped
    QString m_name;
};
