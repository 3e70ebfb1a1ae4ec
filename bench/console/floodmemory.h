#pragma once

class QTextStream;

// The console window under a flood of print datagrams at a steady 22,000 a second from the server's
// address, as anyone can forge them over UDP, for 22 seconds: what was sent and taken in, the
// process's peak resident memory over the flood, what the log holds at its end, and whether the
// window kept working (its longest pause, and a command sent in the middle of the flood reaching
// the server).
void BenchFloodMemory(QTextStream &out);
