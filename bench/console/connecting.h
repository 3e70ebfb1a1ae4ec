#pragma once

class QTextStream;

// The click on Connect in a shown console to the log's paint of the line that names the protocol
// the server speaks, as a user sees it, against the session alone from Open to that line; for the
// practice server over UDP alone, TCP alone and both, the runs taken in turns.
void BenchConnect(QTextStream &out);
