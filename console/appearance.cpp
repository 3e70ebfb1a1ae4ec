#include "appearance.h"

#include <QPainter>
#include <QPixmap>

QFont ConsoleFont(bool bold)
{
    return DesignFont(QStringLiteral("Tahoma"), 8.25, bold);
}

QFont AboutFont(qreal points, bool bold, bool italic)
{
    return DesignFont(QStringLiteral("Comic Sans MS"), points, bold, italic);
}

QIcon ProgramIcon()
{
    // A console prompt on a dark tile, drawn rather than shipped as a file.
    QIcon icon;
    for (const int size : {16, 32, 48, 64}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(QColor(0x1e, 0x2a, 0x3a));
        painter.setPen(Qt::NoPen);
        painter.drawRoundedRect(QRectF(0, 0, size, size), size / 6.0, size / 6.0);
        QPen pen(QColor(0x4c, 0xd9, 0x64), qMax(1.5, size / 10.0), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        painter.setPen(pen);
        const qreal unit = size / 8.0;
        painter.drawPolyline(QPolygonF{{2 * unit, 2.5 * unit}, {4 * unit, 4 * unit}, {2 * unit, 5.5 * unit}});
        painter.drawLine(QPointF(4.5 * unit, 5.8 * unit), QPointF(6.2 * unit, 5.8 * unit));
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}
