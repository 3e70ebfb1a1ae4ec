#pragma once

#include <QObject>
#include <QTimer>

class ClockTimer;

// The monotonic time the sessions and the windows keep, and the timers that run on it. The
// programs run on the system's steady clock. A test puts a clock of its own in its place
// (tests/support/manualclock.h) whose time moves only when the test moves it, so that a wait of
// four seconds or a gap of 250 ms is met to the millisecond without being waited for.
class Clock
{
public:
    virtual ~Clock() = default;

    // Milliseconds from an arbitrary start, never going back.
    virtual qint64 NowMs() const = 0;

    // The clock that timers started from now on run on: the system's, unless a test has put
    // another in its place.
    static Clock &Current();

protected:
    friend class ClockTimer;

    // From now on the given clock is the current one; nullptr gives the system's back.
    static void MakeCurrent(Clock *clock);
    // The timer is to fire at its DueMs on this clock; Disarm calls that off.
    virtual void Arm(ClockTimer &timer) = 0;
    virtual void Disarm(ClockTimer &timer) = 0;
    // The timer's time has come: a single-shot one stops, a repeating one is due again an
    // interval later, then it fires.
    static void Fire(ClockTimer &timer);
    // Leaves the timer stopped without Disarm: for a clock that goes while its timers wait.
    static void Forget(ClockTimer &timer);
};

// A QTimer on the current clock, with the part of QTimer's interface the programs use. Which
// clock a timer runs on is settled each time it starts.
class ClockTimer : public QObject
{
    Q_OBJECT

public:
    explicit ClockTimer(QObject *parent = nullptr);
    ~ClockTimer() override;

    void setInterval(int milliseconds) { m_interval = milliseconds; }
    int interval() const { return m_interval; }
    void setSingleShot(bool singleShot) { m_singleShot = singleShot; }
    bool isSingleShot() const { return m_singleShot; }
    // Precision, on the system's clock; a test's clock is exact.
    void setTimerType(Qt::TimerType type) { m_systemTimer.setTimerType(type); }

    // Starts the timer, or starts it again from now.
    void start();
    void start(int milliseconds);
    void stop();
    bool isActive() const { return m_clock != nullptr; }
    // Milliseconds until it fires; -1 when it is not active.
    int remainingTime() const;

    // When the timer fires next, on its clock's NowMs (while it is active).
    qint64 DueMs() const { return m_dueMs; }

signals:
    void timeout();

private:
    friend class Clock;
    friend class SystemClock;

    QTimer m_systemTimer; // what waits for it on the system's clock
    Clock *m_clock = nullptr;
    qint64 m_dueMs = 0;
    int m_interval = 0;
    bool m_singleShot = false;
};
