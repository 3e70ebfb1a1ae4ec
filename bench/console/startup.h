#pragma once

#include <QByteArray>

class QTextStream;

// The console program itself, started offscreen from a folder of its own beside a comms.txt of
// the given contents and one that is empty: the time from starting it to its first paint.
void BenchProgramStartUp(QTextStream &out, const QByteArray &commandFile);
