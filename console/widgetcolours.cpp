#include "widgetcolours.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QLineEdit>
#include <QMainWindow>
#include <QVariant>

namespace {

const char *PropertyName(ColourSide side)
{
    return side == ColourSide::Fore ? "kestrowForeColour" : "kestrowBackColour";
}

void SetRole(QWidget *widget, QPalette::ColorRole role, const QColor &colour,
             std::initializer_list<QPalette::ColorGroup> groups)
{
    QPalette palette = widget->palette();
    for (const QPalette::ColorGroup group : groups)
        palette.setColor(group, role, colour);
    widget->setPalette(palette);
}

constexpr std::initializer_list<QPalette::ColorGroup> AllGroups = {QPalette::Active, QPalette::Inactive,
                                                                   QPalette::Disabled};
// A disabled text box keeps the greyed text of the system, as it does with any text colour.
constexpr std::initializer_list<QPalette::ColorGroup> EnabledGroups = {QPalette::Active, QPalette::Inactive};

} // namespace

bool SetControlColour(QWidget *control, ColourSide side, ColourValue value)
{
    const auto colour = ColourFromValue(value, QApplication::palette());
    if (!colour)
        return false;
    control->setProperty(PropertyName(side), QVariant(value));

    const bool fore = side == ColourSide::Fore;
    if (auto *window = qobject_cast<QMainWindow *>(control)) {
        if (!fore && window->centralWidget()) {
            window->centralWidget()->setAutoFillBackground(true);
            SetRole(window->centralWidget(), QPalette::Window, *colour, AllGroups);
        }
    } else if (qobject_cast<QLineEdit *>(control) || qobject_cast<QAbstractScrollArea *>(control)) {
        if (fore)
            SetRole(control, QPalette::Text, *colour, EnabledGroups);
        else
            SetRole(control, QPalette::Base, *colour, AllGroups);
    } else if (fore) {
        SetRole(control, QPalette::WindowText, *colour, AllGroups);
    } else {
        control->setAutoFillBackground(true);
        SetRole(control, QPalette::Window, *colour, AllGroups);
    }
    return true;
}

ColourValue ControlColour(const QWidget *control, ColourSide side)
{
    return control->property(PropertyName(side)).toInt();
}
