#include "messagebox.h"

#include "terminationsignals.h"

#include <QGuiApplication>
#include <QLabel>
#include <QRegularExpression>
#include <QScreen>

#include <algorithm>
#include <cstdio>

namespace {

bool IsPathAlone(const QString &line)
{
    static const QRegularExpression path(QStringLiteral(R"(^([A-Za-z]:\\|\\\\|/)\S.*$)"));
    return path.match(line).hasMatch();
}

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
    KeepPathLinesWhole(box);
    box.exec();
}

void KeepPathLinesWhole(QMessageBox &box)
{
    auto *label = box.findChild<QLabel *>(QStringLiteral("qt_msgbox_label"));
    if (!label)
        return;
    int widest = 0;
    for (const QString &line : box.text().split(QLatin1Char('\n')))
        if (IsPathAlone(line))
            widest = std::max(widest, label->fontMetrics().horizontalAdvance(line));
    if (widest == 0)
        return;
    // The box's frame, its icon and the margins take the rest of the screen's width.
    const QScreen *screen = box.screen() ? box.screen() : QGuiApplication::primaryScreen();
    const int room = screen ? screen->availableGeometry().width() * 3 / 4 : widest;
    // A little more than the text: a line exactly as wide may still be broken by rounding.
    label->setMinimumWidth(std::min(widest + label->fontMetrics().averageCharWidth(), room));
}

void SetMessageCapture(MessageCapture capture)
{
    Capture() = std::move(capture);
}
