#include "menustyle.h"

#include <QApplication>
#include <QMenu>
#include <QPointer>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOptionMenuItem>

namespace {

// Room for the line clear of the frame.
constexpr int SeparatorHeight = 9;

class SeparatorRoom : public QProxyStyle
{
public:
    using QProxyStyle::QProxyStyle;

    QSize sizeFromContents(ContentsType type, const QStyleOption *option, const QSize &contents,
                           const QWidget *widget) const override
    {
        QSize size = QProxyStyle::sizeFromContents(type, option, contents, widget);
        const auto *item = qstyleoption_cast<const QStyleOptionMenuItem *>(option);
        if (type == CT_MenuItem && item && item->menuItemType == QStyleOptionMenuItem::Separator)
            size.setHeight(qMax(size.height(), SeparatorHeight));
        return size;
    }
};

} // namespace

void ShowEverySeparator(QMenu *menu)
{
    // The style the program chose, under the room for the separators; the menu owns it.
    auto *style = new SeparatorRoom(QStyleFactory::create(QApplication::style()->name()));
    style->setParent(menu);
    menu->setStyle(style);
}
