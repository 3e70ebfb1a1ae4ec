#include "messagerecorder.h"

#include <QtTest>

char *toString(const ShownMessage &message)
{
    return QTest::toString(QStringLiteral("%1 (icon %2)").arg(message.Text).arg(int(message.Icon)));
}

MessageRecorder::MessageRecorder()
{
    SetMessageCapture([this](const QString &text, QMessageBox::Icon icon) {
        const ShownMessage message{text, icon};
        Messages.append(message);
        if (OnMessage)
            OnMessage(message);
    });
}

MessageRecorder::~MessageRecorder()
{
    // Still no real boxes: a test must never block on one.
    SetMessageCapture([](const QString &, QMessageBox::Icon) {});
}
