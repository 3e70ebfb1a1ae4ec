// screenshots-stats <folder>: writes frmWeb.png and frmPath.png, the two windows as they look
// with typical values, for the documentation and for review.
#include "frmpath.h"
#include "frmweb.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

namespace {

bool Save(QWidget &window, const QString &folder, const QString &name)
{
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return false;
    return window.grab().save(QDir(folder).filePath(name + QStringLiteral(".png")));
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const QStringList arguments = QApplication::arguments();
    if (arguments.size() != 2) {
        fprintf(stderr, "usage: screenshots-stats <output folder>\n");
        return 2;
    }
    const QString output = QDir(arguments.at(1)).absolutePath(); // before the current folder changes
    QTemporaryDir scratch;
    for (const char *folder : {"www/html", "www/logs", "www/stats", "www/cgi-bin"})
        QDir(scratch.path()).mkpath(QString::fromLatin1(folder));
    QDir::setCurrent(scratch.filePath(QStringLiteral("www")));

    frmWeb web(scratch.filePath(QStringLiteral("rcon.ini")));
    const std::pair<const char *, const char *> values[] = {{"txtPoll", "10"},           {"txtHN", "Practice Server"},
                                                            {"txtPassword", "practice"}, {"txtIP", "127.0.0.1"},
                                                            {"txtPort", "27015"},        {"txtDir", "/var/www/html/"}};
    for (const auto &[box, text] : values)
        web.findChild<QLineEdit *>(QLatin1String(box))->setText(QLatin1String(text));

    frmPath picker(scratch.filePath(QStringLiteral("rcon.ini")));
    if (!Save(web, output, QStringLiteral("frmWeb")) || !Save(picker, output, QStringLiteral("frmPath"))) {
        fprintf(stderr, "screenshots-stats: could not write into %s\n", qPrintable(output));
        return 1;
    }
    return 0;
}
