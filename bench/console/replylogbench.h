#pragma once

class QTextStream;

// The reply log of a shown console window, fed 100-byte replies (one status row each, the size its
// goal is stated for) and replies of about 1 KB in each way replies arrive: a flood, a pass of 128
// joined into one append; one a millisecond from a timer while the event loop runs, so repaints
// coalesce as they would; and one at a time with the window painting each before the next, as a
// window that sits idle between replies does, each beside the smallest repaint after the same
// idle. Processor time a reply, of the whole process and of
// the window's thread, near the start and near the end; resident memory against the text once the
// log is full; a full log resized; and replies of a whole datagram without a line break, its worst
// case.
void BenchReplyLog(QTextStream &out);

// Only what a window that sits idle between replies sees: a lone 100-byte reply, on an empty log
// and on a full one, and a full log resized to the widths of a window dragged wider, maximised
// and restored.
void BenchLoneReplyAndResize(QTextStream &out);

// Replies of about 1 KB that are each one line of 1017 characters, wrapped over many rows: a
// flood of them, and the full log of them resized.
void BenchOneLineReplies(QTextStream &out);
