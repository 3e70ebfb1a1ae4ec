// screenshots-stats <folder>: writes frmWeb.png and frmPath.png, the two windows as they look
// with typical values, and frmWeb-<state>.png for each thing the status line tells, each made
// by a real exchange with a scripted server on 127.0.0.1; for the documentation and for review.
#include "fixtures.h"
#include "frmpath.h"
#include "frmweb.h"
#include "loopbackserver.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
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

void Fill(frmWeb &web, quint16 port, const QString &folder)
{
    const std::pair<const char *, QString> values[] = {{"txtPoll", QStringLiteral("2")},
                                                       {"txtHN", QStringLiteral("Practice Server")},
                                                       {"txtPassword", QStringLiteral("practice")},
                                                       {"txtIP", QStringLiteral("127.0.0.1")},
                                                       {"txtPort", QString::number(port)},
                                                       {"txtDir", folder}};
    for (const auto &[box, text] : values)
        web.findChild<QLineEdit *>(QLatin1String(box))->setText(text);
}

// The window started against a scripted server, after the server's answer (or its silence, or
// a stop), shot once the status line has said it.
bool SaveStatus(const QString &settings, const QString &output, const QString &state, const QString &folder,
                const QString &reply)
{
    LoopbackServer server;
    frmWeb web(settings);
    Fill(web, server.Port(), folder);
    web.show();
    QTest::mouseClick(web.findChild<QPushButton *>(QStringLiteral("cmdStart")), Qt::LeftButton);
    server.Receive();
    const auto *status = web.findChild<QLabel *>(QStringLiteral("lblStatus"));
    const QString waiting = status->text(); // what Start says it waits for
    if (state == QStringLiteral("waiting"))
        return Save(web, output, QStringLiteral("frmWeb-") + state);
    if (state == QStringLiteral("stopped"))
        QTest::mouseClick(web.findChild<QPushButton *>(QStringLiteral("cmdStop")), Qt::LeftButton);
    else if (!reply.isEmpty())
        server.Reply(Fixture(reply));
    if (!QTest::qWaitFor([status, waiting] { return status->text() != waiting; }, 8000))
        return false;
    return Save(web, output, QStringLiteral("frmWeb-") + state);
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
    const QString pages = QStringLiteral("html/"); // in the current folder, www
    const QString settings = scratch.filePath(QStringLiteral("rcon.ini"));
    const bool saved =
        Save(web, output, QStringLiteral("frmWeb")) && Save(picker, output, QStringLiteral("frmPath")) &&
        SaveStatus(settings, output, QStringLiteral("waiting"), pages, QString()) &&
        SaveStatus(settings, output, QStringLiteral("written"), pages, QStringLiteral("users-3.bin")) &&
        SaveStatus(settings, output, QStringLiteral("not-written"), QStringLiteral("gone/"),
                   QStringLiteral("users-3.bin")) &&
        SaveStatus(settings, output, QStringLiteral("refused"), pages, QStringLiteral("bad-password.bin")) &&
        SaveStatus(settings, output, QStringLiteral("renewed"), pages,
                   QStringLiteral("real-engines/rehlds-badchallenge-1.bin")) &&
        SaveStatus(settings, output, QStringLiteral("status-instead"), pages,
                   QStringLiteral("real-engines/xash-unknown-cmd-1.bin")) &&
        SaveStatus(settings, output, QStringLiteral("no-answer"), pages, QString()) &&
        SaveStatus(settings, output, QStringLiteral("stopped"), pages, QString());
    if (!saved) {
        fprintf(stderr, "screenshots-stats: could not write into %s\n", qPrintable(output));
        return 1;
    }
    return 0;
}
