#pragma once

#include <QtGlobal>

class DatagramEndpoint;

// The local UDP port the system gave the endpoint's socket (0 while it is closed): where a test
// sends a stranger's datagram, or reads the kernel's drops.
quint16 LocalPortOf(const DatagramEndpoint &endpoint);
