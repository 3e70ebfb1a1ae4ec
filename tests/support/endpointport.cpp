#include "endpointport.h"

#include "endpoint.h"

#include <QUdpSocket>

quint16 LocalPortOf(const DatagramEndpoint &endpoint)
{
    const auto *socket = endpoint.findChild<QUdpSocket *>();
    return socket ? socket->localPort() : 0;
}
