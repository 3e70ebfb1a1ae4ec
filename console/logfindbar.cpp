#include "logfindbar.h"

#include "windowkit.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

LogFindBar::LogFindBar(ReplyLog *log, QWidget *parent) : QWidget(parent), m_log(log)
{
    setObjectName(QStringLiteral("fraFind"));
    setFont(ControlFont());
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    auto *caption = new QLabel(QStringLiteral("Find:"), this);
    txtFind = new QLineEdit(this);
    txtFind->setObjectName(QStringLiteral("txtFind"));
    txtFind->installEventFilter(this);
    cmdFindNext = new QPushButton(QStringLiteral("Next"), this);
    cmdFindNext->setObjectName(QStringLiteral("cmdFindNext"));
    cmdFindPrevious = new QPushButton(QStringLiteral("Previous"), this);
    cmdFindPrevious->setObjectName(QStringLiteral("cmdFindPrevious"));
    cmdFindClose = new QPushButton(QStringLiteral("Close"), this);
    cmdFindClose->setObjectName(QStringLiteral("cmdFindClose"));
    lblFound = new QLabel(this);
    lblFound->setObjectName(QStringLiteral("lblFound"));
    lblFound->setTextFormat(Qt::PlainText);
    for (QWidget *control :
         std::initializer_list<QWidget *>{caption, txtFind, cmdFindNext, cmdFindPrevious, lblFound, cmdFindClose})
        control->setFont(ControlFont());
    row->addWidget(caption);
    row->addWidget(txtFind, 2);
    row->addWidget(cmdFindNext);
    row->addWidget(cmdFindPrevious);
    row->addWidget(lblFound, 3);
    row->addWidget(cmdFindClose);

    connect(txtFind, &QLineEdit::textEdited, this, [this] { Find(ReplyLog::Direction::FromSelection); });
    connect(cmdFindNext, &QPushButton::clicked, this, &LogFindBar::FindNext);
    connect(cmdFindPrevious, &QPushButton::clicked, this, &LogFindBar::FindPrevious);
    connect(cmdFindClose, &QPushButton::clicked, this, &LogFindBar::Close);
    hide();
}

void LogFindBar::Open()
{
    show();
    txtFind->setFocus();
    txtFind->selectAll();
}

void LogFindBar::FindNext()
{
    if (txtFind->text().isEmpty())
        Open(); // F3 before any search: the bar, to type what to find
    else
        Find(ReplyLog::Direction::Forward);
}

void LogFindBar::FindPrevious()
{
    if (txtFind->text().isEmpty())
        Open();
    else
        Find(ReplyLog::Direction::Backward);
}

void LogFindBar::Find(ReplyLog::Direction direction)
{
    const QString text = txtFind->text();
    if (text.isEmpty() || m_log->Find(text, direction))
        lblFound->clear();
    else
        lblFound->setText(QStringLiteral("\"%1\" is not in the log.").arg(text));
}

void LogFindBar::Close()
{
    lblFound->clear();
    hide();
    emit Closed();
}

bool LogFindBar::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == txtFind && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Escape) {
            Close();
            return true;
        }
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            if (key->modifiers().testFlag(Qt::ShiftModifier))
                FindPrevious();
            else
                FindNext();
            return true; // not the window's default button
        }
    }
    return QWidget::eventFilter(watched, event);
}
