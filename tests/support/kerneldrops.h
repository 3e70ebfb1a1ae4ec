#pragma once

#include <QtGlobal>

#include <optional>

// The datagrams the kernel dropped at a full receive buffer of the UDP sockets on this local port,
// from the drops column of /proc/net/udp and /proc/net/udp6 (Linux); nothing where it does not say.
std::optional<qint64> KernelDrops(quint16 port);

// The bytes waiting in the receive buffers of the UDP sockets on this local port, as the kernel
// counts them (datagrams with their overhead), from the same tables; nothing where they do not say.
std::optional<qint64> ReceiveQueueBytes(quint16 port);
