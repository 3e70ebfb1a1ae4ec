#include "manualclock.h"

ManualClock::ManualClock() : m_before(&Clock::Current())
{
    MakeCurrent(this);
}

ManualClock::~ManualClock()
{
    for (ClockTimer *timer : std::as_const(m_armed))
        Forget(*timer);
    MakeCurrent(m_before);
}

void ManualClock::Advance(qint64 milliseconds)
{
    const qint64 until = m_nowMs + milliseconds;
    for (;;) {
        // The earliest due, the first armed among equals; handlers may start, stop or delete
        // timers, so the list is searched again after each.
        ClockTimer *next = nullptr;
        for (ClockTimer *timer : std::as_const(m_armed)) {
            if (timer->DueMs() <= until && (!next || timer->DueMs() < next->DueMs()))
                next = timer;
        }
        if (!next)
            break;
        m_nowMs = qMax(m_nowMs, next->DueMs());
        if (next->isSingleShot())
            m_armed.removeOne(next);
        Fire(*next);
    }
    m_nowMs = until;
}

void ManualClock::Arm(ClockTimer &timer)
{
    if (!m_armed.contains(&timer))
        m_armed.append(&timer);
}

void ManualClock::Disarm(ClockTimer &timer)
{
    m_armed.removeOne(&timer);
}
