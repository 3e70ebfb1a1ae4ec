#include "clock.h"

#include <QElapsedTimer>

#include <utility>

// The steady clock of the system. A timer on it waits in a QTimer of its own, which also repeats
// by itself, so a repeating timer keeps to its schedule however long its handlers take.
class SystemClock final : public Clock
{
public:
    SystemClock() { m_elapsed.start(); }
    qint64 NowMs() const override { return m_elapsed.elapsed(); }

protected:
    void Arm(ClockTimer &timer) override
    {
        timer.m_systemTimer.setSingleShot(timer.m_singleShot);
        timer.m_systemTimer.start(timer.m_interval);
    }
    void Disarm(ClockTimer &timer) override { timer.m_systemTimer.stop(); }

private:
    QElapsedTimer m_elapsed;
};

namespace {

Clock *InPlace = nullptr;

} // namespace

Clock &Clock::Current()
{
    static SystemClock system;
    return InPlace ? *InPlace : system;
}

void Clock::MakeCurrent(Clock *clock)
{
    InPlace = clock;
}

void Clock::Fire(ClockTimer &timer)
{
    if (timer.m_singleShot)
        timer.m_clock = nullptr;
    else
        timer.m_dueMs += qMax(timer.m_interval, 1);
    emit timer.timeout();
}

void Clock::Forget(ClockTimer &timer)
{
    timer.m_clock = nullptr;
}

ClockTimer::ClockTimer(QObject *parent) : QObject(parent)
{
    connect(&m_systemTimer, &QTimer::timeout, this, [this] {
        if (m_clock)
            Clock::Fire(*this);
    });
}

ClockTimer::~ClockTimer()
{
    stop();
}

void ClockTimer::start()
{
    stop();
    m_clock = &Clock::Current();
    m_dueMs = m_clock->NowMs() + m_interval;
    m_clock->Arm(*this);
}

void ClockTimer::start(int milliseconds)
{
    m_interval = milliseconds;
    start();
}

void ClockTimer::stop()
{
    if (Clock *clock = std::exchange(m_clock, nullptr))
        clock->Disarm(*this);
}

int ClockTimer::remainingTime() const
{
    if (!m_clock)
        return -1;
    return static_cast<int>(qMax<qint64>(0, m_dueMs - m_clock->NowMs()));
}
