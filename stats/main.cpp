#include "frmweb.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Marbrel"));
    frmWeb window;
    window.show();
    return QApplication::exec();
}
