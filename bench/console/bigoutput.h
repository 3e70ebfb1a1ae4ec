#pragma once

class QTextStream;

// One command whose output is 1 MB of text, through the console window's real sockets over TCP
// (the remote console of Source servers) and over UDP (the challenge protocol), from the click on
// Send to the moment the whole output is in the log. UDP goes both all at once, as a server sends
// it, its losses counted, and paced under the console's receive buffer. Beside each, the same
// scripted sender feeding a bare receiver that only reads and counts, which shows the sender is
// not what the console waits for; and the log alone, fed the output in pieces of the sizes each
// protocol brings it in.
void BenchBigOutput(QTextStream &out);
