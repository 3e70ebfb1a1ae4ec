// screenshots-stats <folder>: writes frmWeb.png and frmPath.png, the two windows as they look
// with typical values, and frmWeb-<state>.png for each thing the status line tells, each made
// by a real exchange with a scripted server on 127.0.0.1; for the documentation and for review.
#include "detectingsession.h"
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

void Fill(frmWeb &web, quint16 port, const QString &folder, const QString &seconds)
{
    const std::pair<const char *, QString> values[] = {{"txtPoll", seconds},
                                                       {"txtHN", QStringLiteral("Practice Server")},
                                                       {"txtPassword", QStringLiteral("practice")},
                                                       {"txtIP", QStringLiteral("127.0.0.1")},
                                                       {"txtPort", QString::number(port)},
                                                       {"txtDir", folder}};
    for (const auto &[box, text] : values)
        web.findChild<QLineEdit *>(QLatin1String(box))->setText(text);
}

// The window started against a scripted server that answers what it hears, in turn, with the
// fixtures given (the challenge request first, then the polls), shot once the status line holds
// the words given. Two states take a step of the user's: stopped presses Stop, empty-password
// empties the password box. Polls go every two seconds, but where nothing answers at all: the
// first poll's wait would outlast the challenge's.
bool SaveStatus(const QString &settings, const QString &output, const QString &state, const QString &folder,
                const QStringList &replies, const QString &until)
{
    LoopbackServer server;
    frmWeb web(settings);
    Fill(web, server.Port(), folder,
         state == QStringLiteral("nothing-answered") ? QStringLiteral("0") : QStringLiteral("2"));
    web.show();
    QTest::mouseClick(web.findChild<QPushButton *>(QStringLiteral("cmdStart")), Qt::LeftButton);
    server.Receive();
    const auto *status = web.findChild<QLabel *>(QStringLiteral("lblStatus"));
    // The refused TCP connection may come back after the click: the protocol is found.
    if (!QTest::qWaitFor([&web] {
            const auto *session = web.findChild<DetectingSession *>();
            return session && session->Speaking();
        }))
        return false;
    for (qsizetype index = 0; index < replies.size(); ++index) {
        if (index > 0 && server.Receive(8000).isEmpty())
            return false;
        server.Reply(Fixture(replies.at(index)));
    }
    if (state == QStringLiteral("stopped"))
        QTest::mouseClick(web.findChild<QPushButton *>(QStringLiteral("cmdStop")), Qt::LeftButton);
    else if (state == QStringLiteral("empty-password"))
        web.findChild<QLineEdit *>(QStringLiteral("txtPassword"))->clear();
    // The longest wait is the silence after a poll: two seconds to the poll, five of silence.
    if (!QTest::qWaitFor([status, until] { return status->toolTip().contains(until); }, 12000))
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
    const QString challenge = QStringLiteral("challenge-reply.bin");
    const struct {
        const char *state;
        QString folder;
        QStringList replies;
        const char *until;
    } states[] = {
        {"waiting", pages, {}, "Waiting for the first player list"},
        {"written", pages, {challenge, QStringLiteral("users-3.bin")}, "Page written"},
        {"not-written", QStringLiteral("gone/"), {challenge, QStringLiteral("users-3.bin")}, "Cannot write"},
        {"refused", pages, {challenge, QStringLiteral("bad-password.bin")}, "refused the password:"},
        {"withheld", pages, {challenge, QStringLiteral("bad-password.bin")}, "No poll sent"},
        {"banned", pages, {challenge, QStringLiteral("banned.bin")}, "has banned this computer's address"},
        {"empty-password", pages, {challenge}, "the password box is empty"},
        {"renewed", pages, {challenge, QStringLiteral("real-engines/rehlds-badchallenge-1.bin")}, "no longer knew"},
        {"status-instead",
         pages,
         {challenge, QStringLiteral("real-engines/xash-unknown-cmd-1.bin")},
         "has no users command"},
        {"no-answer", pages, {challenge}, "No answer from"},
        {"nothing-answered", pages, {}, "Nothing answered at"},
        {"stopped", pages, {}, "Stopped."},
    };
    bool saved = Save(web, output, QStringLiteral("frmWeb")) && Save(picker, output, QStringLiteral("frmPath"));
    for (const auto &shot : states) {
        saved = saved && SaveStatus(settings, output, QString::fromLatin1(shot.state), shot.folder, shot.replies,
                                    QString::fromLatin1(shot.until));
    }
    if (!saved) {
        fprintf(stderr, "screenshots-stats: could not write into %s\n", qPrintable(output));
        return 1;
    }
    return 0;
}
