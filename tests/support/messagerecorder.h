#pragma once

#include "messagebox.h"

#include <QList>

#include <functional>

struct ShownMessage {
    QString Text;
    QMessageBox::Icon Icon;
    friend bool operator==(const ShownMessage &, const ShownMessage &) = default;
};
char *toString(const ShownMessage &message);

// Takes every message box of either program while it lives; onMessage runs for each, as the
// box's own event loop would.
class MessageRecorder
{
public:
    MessageRecorder();
    ~MessageRecorder();
    QList<ShownMessage> Messages;
    std::function<void(const ShownMessage &)> OnMessage;
};
