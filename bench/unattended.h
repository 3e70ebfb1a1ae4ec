#pragma once

#include "messagerecorder.h"

#include <QStringList>
#include <QTimer>

class QTextStream;

// Every benchmark runs to its end without a person. While this lives, a message box of either
// program, or any other modal window, ends the benchmark with what it said and exit status 1, where
// it would otherwise wait for a click that never comes. It also reads the program's arguments:
// --smoke asks for the smallest case of every figure.
class Unattended
{
public:
    // What the benchmark printed so far goes out on out before the reason of a failure.
    explicit Unattended(QTextStream &out);

    // The arguments after the program's name, less --smoke.
    QStringList Arguments() const { return m_arguments; }

private:
    void LookForModalWindow();

    MessageRecorder m_messages;
    QTimer m_modalWatch;
    QStringList m_arguments;
};

// Whether --smoke was given: each figure's fewest runs and smallest sizes, every path once, to
// show the benchmarks still run to their end; its figures mean nothing.
bool SmokeRun();

// The full run's count or size, or the smoke run's.
template <typename Number> Number Sized(Number full, Number smoke)
{
    return SmokeRun() ? smoke : full;
}

// Ends the benchmark: says why on standard error, after what it printed, and exits with status 1.
[[noreturn]] void FailBenchmark(const QString &why);
