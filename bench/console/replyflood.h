#pragma once

class QTextStream;

// The console window under a flood of 100-byte print replies through its real socket; against
// the same sender, the npm package rcon when it is installed and a bare recvmmsg loop, the most
// any client could take in; and the resident memory the log costs per character once it is full.
void BenchReplyFlood(QTextStream &out);
