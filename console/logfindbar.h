#pragma once

#include "replylog.h"

#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;

// The bar under the reply log that finds text in it: typing finds the first place from the
// selection on, Enter and Next the next one, Shift+Enter and Previous the one before; it says when
// the text is nowhere in the log. Escape or Close hides it.
class LogFindBar : public QWidget
{
    Q_OBJECT

public:
    LogFindBar(ReplyLog *log, QWidget *parent);

    // Shows the bar with its text selected, ready for another search.
    void Open();
    void FindNext();
    void FindPrevious();

signals:
    void Closed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void Find(ReplyLog::Direction direction);
    void Close();

    ReplyLog *m_log = nullptr;
    QLineEdit *txtFind = nullptr;
    QPushButton *cmdFindNext = nullptr;
    QPushButton *cmdFindPrevious = nullptr;
    QPushButton *cmdFindClose = nullptr;
    QLabel *lblFound = nullptr;
};
