#pragma once

#include <QElapsedTimer>

// The mean time of one run of the work, in microseconds, over the given number of runs.
template <typename Work> double MicrosecondsPerRun(int runs, Work work)
{
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < runs; ++i)
        work();
    return clock.nsecsElapsed() / 1000.0 / runs;
}
