#include "unattended.h"

#include <QApplication>
#include <QLabel>
#include <QTextStream>
#include <QWidget>

#include <cstdio>
#include <cstdlib>

namespace {

bool smoke = false;
QTextStream *printed = nullptr;

// What a window shows in its labels, as a box's text is one.
QString LabelTexts(const QWidget *window)
{
    QStringList texts;
    for (const QLabel *label : window->findChildren<QLabel *>()) {
        if (!label->text().isEmpty())
            texts.append(label->text());
    }
    return texts.join(QStringLiteral(" | "));
}

} // namespace

Unattended::Unattended(QTextStream &out)
{
    printed = &out;
    m_arguments = QCoreApplication::arguments().mid(1);
    smoke = m_arguments.removeAll(QStringLiteral("--smoke")) > 0;
    m_messages.OnMessage = [](const ShownMessage &message) {
        FailBenchmark(QStringLiteral("a message box asked to be read: ") + message.Text);
    };
    // Only a program with widgets has modal windows. A modal window runs an event loop of its
    // own, in which this timer goes on firing.
    if (qobject_cast<QApplication *>(QCoreApplication::instance())) {
        QObject::connect(&m_modalWatch, &QTimer::timeout, &m_modalWatch, [this] { LookForModalWindow(); });
        m_modalWatch.start(100);
    }
}

void Unattended::LookForModalWindow()
{
    const QWidget *modal = QApplication::activeModalWidget();
    if (!modal)
        return;
    const QString name = modal->objectName().isEmpty() ? QString() : QStringLiteral(" ") + modal->objectName();
    FailBenchmark(
        QStringLiteral("a modal window waits for a person: %1%2 \"%3\": %4")
            .arg(QLatin1String(modal->metaObject()->className()), name, modal->windowTitle(), LabelTexts(modal)));
}

bool SmokeRun()
{
    return smoke;
}

void FailBenchmark(const QString &why)
{
    if (printed)
        printed->flush();
    std::fflush(stdout);
    std::fputs(qPrintable(QStringLiteral("BENCHMARK FAILED: ") + why + QLatin1Char('\n')), stderr);
    std::fflush(stderr);
    // Not exit(): threads of the benchmark's senders may still run, and nothing here may wait.
    std::_Exit(1);
}
