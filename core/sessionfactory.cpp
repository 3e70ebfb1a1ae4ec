/*
 * Hands callers a DetectingSession, known to them only as a RemoteSession.
 */
#include "detectingsession.h"
#include "remotesession.h"

RemoteSession *NewRemoteSession(const QString &endpointName, ReplyReading reading, QObject *parent)
{
    return new DetectingSession(endpointName, reading, parent);
}
