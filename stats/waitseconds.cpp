/*
 * Arms a one-shot timer first, then blocks in a local loop until it quits.
 */
#include "waitseconds.h"

#include <QEventLoop>
#include <QTimer>

#include <chrono>

void WaitSeconds(int seconds)
{
    QEventLoop loop;
    QTimer::singleShot(std::chrono::seconds(seconds), Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}
