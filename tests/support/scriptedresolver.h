#pragma once

#include "hostlookup.h"

#include <QHostAddress>
#include <QList>
#include <QPointer>
#include <QStringList>

#include <functional>

// Stands in for the name servers while it lives: a lookup waits until the test answers it, so a
// name server that never answers is one the test leaves be.
class ScriptedResolver
{
public:
    ScriptedResolver();
    ~ScriptedResolver();
    ScriptedResolver(const ScriptedResolver &) = delete;
    ScriptedResolver &operator=(const ScriptedResolver &) = delete;

    // Every name asked for, in order.
    QStringList Asked;
    // Answers the oldest lookup of name still waited for with the address, or, with none, that no
    // computer has that name. False when nobody waits for one any more.
    bool Answer(const QString &name, const QHostAddress &address = {});

private:
    struct Lookup {
        QString name;
        QPointer<QObject> context;
        std::function<void(const QHostInfo &)> done;
    };
    QList<Lookup> m_waiting;
    NameResolver m_before;
};
