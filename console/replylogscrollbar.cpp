#include "replylogscrollbar.h"

#include <QStyle>
#include <QStyleOptionSlider>

#include <utility>

void ReplyLogScrollBar::SetRange(int maximum, std::optional<int> value)
{
    m_holding = true;
    setRange(0, maximum);
    if (value)
        setValue(*value);
    m_holding = false;
    if (!m_heldForFrame)
        RepaintIfChanged();
}

void ReplyLogScrollBar::ReleaseRepaint()
{
    if (std::exchange(m_heldForFrame, false))
        RepaintIfChanged();
}

void ReplyLogScrollBar::sliderChange(SliderChange change)
{
    if (change == SliderValueChange || change == SliderRangeChange) {
        if (!m_holding && !m_heldForFrame)
            RepaintIfChanged();
        return;
    }
    m_drawn.reset();
    QScrollBar::sliderChange(change);
}

void ReplyLogScrollBar::paintEvent(QPaintEvent *event)
{
    m_drawn = Now(); // whatever asked for the paint (a resize, the pointer), this is what is drawn
    QScrollBar::paintEvent(event);
}

ReplyLogScrollBar::Drawn ReplyLogScrollBar::Now() const
{
    QStyleOptionSlider option;
    initStyleOption(&option);
    return {style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this),
            value() == minimum(), value() == maximum(), minimum() == maximum()};
}

void ReplyLogScrollBar::RepaintIfChanged()
{
    const Drawn now = Now();
    if (m_drawn == now)
        return;
    m_drawn = now;
    update();
}
