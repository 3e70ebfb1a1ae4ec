#include "scriptedresolver.h"

ScriptedResolver::ScriptedResolver()
{
    m_before =
        SetNameResolver([this](const QString &name, QObject *context, std::function<void(const QHostInfo &)> done) {
            Asked.append(name);
            m_waiting.append({name, context, std::move(done)});
        });
}

ScriptedResolver::~ScriptedResolver()
{
    SetNameResolver(m_before);
}

bool ScriptedResolver::Answer(const QString &name, const QHostAddress &address)
{
    for (qsizetype i = 0; i < m_waiting.size(); ++i) {
        if (m_waiting.at(i).name != name)
            continue;
        const Lookup lookup = m_waiting.takeAt(i);
        if (!lookup.context)
            return false;
        QHostInfo info;
        info.setHostName(name);
        if (address.isNull()) {
            info.setError(QHostInfo::HostNotFound);
            info.setErrorString(QStringLiteral("Host not found"));
        } else {
            info.setAddresses({address});
        }
        lookup.done(info);
        return true;
    }
    return false;
}
