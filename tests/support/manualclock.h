#pragma once

#include "clock.h"

#include <QList>

// A clock whose time moves only when the test moves it; while it lives it is the clock of every
// timer the sessions and the windows start. Advance fires the timers that come due on the way,
// each at its own time and in the order they come due; what they set going (a datagram sent, an
// answer to read) is left to the event loop, which the test runs as it would without it.
class ManualClock final : public Clock
{
public:
    ManualClock();
    ~ManualClock() override;
    ManualClock(const ManualClock &) = delete;
    ManualClock &operator=(const ManualClock &) = delete;

    qint64 NowMs() const override { return m_nowMs; }
    void Advance(qint64 milliseconds);
    // Timers waiting on this clock.
    int Waiting() const { return static_cast<int>(m_armed.size()); }

protected:
    void Arm(ClockTimer &timer) override;
    void Disarm(ClockTimer &timer) override;

private:
    Clock *m_before;
    qint64 m_nowMs = 1000000; // far from 0, as a system's steady clock is
    QList<ClockTimer *> m_armed;
};
