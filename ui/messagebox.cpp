#include "messagebox.h"

#include "terminationsignals.h"

#include <cstdio>

namespace {

MessageCapture &Capture()
{
    static MessageCapture capture;
    return capture;
}

} // namespace

void ShowProgramMessage(QWidget *parent, const QString &title, const QString &text, QMessageBox::Icon icon)
{
    if (Capture()) {
        Capture()(text, icon);
        return;
    }
    // An end the system asked for (a logout, kill) must not wait on a box nobody will press.
    if (EndAskedBySystem()) {
        std::fputs(qPrintable(title + QStringLiteral(": ") + text + QLatin1Char('\n')), stderr);
        return;
    }
    QMessageBox box(icon, title, text, QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText); // the text may hold what the user typed
    box.exec();
}

void SetMessageCapture(MessageCapture capture)
{
    Capture() = std::move(capture);
}
