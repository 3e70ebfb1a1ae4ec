/*
 * Holds the caller in a local loop, where other slots may run before it returns.
 */
#include "waitseconds.h"

#include "clock.h"

#include <QEventLoop>

void WaitSeconds(int seconds)
{
    QEventLoop loop;
    ClockTimer end;
    end.setSingleShot(true);
    end.setTimerType(Qt::PreciseTimer);
    QObject::connect(&end, &ClockTimer::timeout, &loop, &QEventLoop::quit);
    // The product must fit an int: 2147483 seconds at most.
    end.start(seconds * 1000);
    loop.exec();
}
