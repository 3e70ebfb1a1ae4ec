#pragma once

#include <QRect>
#include <QScrollBar>

#include <optional>

// The reply log's scroll bar, which repaints only when what it draws changes. Every reply moves
// its value and range, but in a log of thousands of rows the handle stays on the same pixels, and
// repainting the bar for each reply cost twice the log's own paint.
class ReplyLogScrollBar : public QScrollBar
{
public:
    using QScrollBar::QScrollBar;

    // The range, and the value when given, as one change: the range alone would draw the bar
    // once as not at its end.
    void SetRange(int maximum, std::optional<int> value);
    // Changes until ReleaseRepaint are one change: the log moves the value back by the rows it
    // dropped, then on with the next frame to the end, where the handle was drawn already.
    void HoldRepaint() { m_heldForFrame = true; }
    void ReleaseRepaint();

protected:
    void sliderChange(SliderChange change) override;
    void paintEvent(QPaintEvent *event) override;

private:
    struct Drawn {
        QRect Handle;
        bool AtMinimum;
        bool AtMaximum;
        bool Empty;
        bool operator==(const Drawn &) const = default;
    };

    Drawn Now() const;
    void RepaintIfChanged();

    bool m_holding = false;
    bool m_heldForFrame = false;
    std::optional<Drawn> m_drawn;
};
