// screenshots-console <folder>: writes the console's windows as PNG files, offscreen: frmMain
// disconnected and connected (with a few replies from the practice server), larger in the
// fixed-width face and maximised with the find bar open, frmMain connected to a port where
// nothing answers, frmOpt and frmAbout.
#include "appearance.h"
#include "commandlist.h"
#include "frmmain.h"
#include "practiceserver.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QUdpSocket>

namespace {

// Runs the pending events first, so that posted layout and paint work is done before the widget is
// drawn into a pixmap. QPixmap::save picks the image format from the file's suffix, so a name has
// to end in .png. The path is printed only once the file is written; false means it could not be.
bool Save(QWidget *window, const QString &folder, const QString &name)
{
    QCoreApplication::processEvents();
    const QString path = QDir(folder).filePath(name);
    if (!window->grab().save(path))
        return false;
    QTextStream(stdout) << path << '\n';
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    if (argc != 2) {
        QTextStream(stderr) << "usage: screenshots-console <folder>\n";
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    // A folder that cannot be made shows up below, as saves that return false.
    QDir().mkpath(folder);
    // Set before the first widget is built, so that the pictures do not follow the style of the
    // desktop they are made on.
    QApplication::setStyle(QStringLiteral("Fusion"));

    // The windows read their settings here and write them when closed, so they get a copy and the
    // source tree's rcon.ini stays as it is.
    QTemporaryDir programFolder;
    QFile::copy(QStringLiteral(KESTROW_SOURCE_DIR "/data/rcon.ini"),
                programFolder.filePath(QStringLiteral("rcon.ini")));
    // QFile::copy carries the permissions over, so a read-only source would leave a read-only
    // copy.
    QFile::setPermissions(programFolder.filePath(QStringLiteral("rcon.ini")), QFile::ReadOwner | QFile::WriteOwner);
    CommandList commands;
    LoadCommandList(commands, QStringLiteral(KESTROW_SOURCE_DIR "/data/comms.txt"));
    SortCommandList(commands);

    PracticeServer server(PracticeServerOptions{0, "practice", 5, false});
    // Started before the window is filled in, because the port box takes the port the server
    // reports.
    if (!server.Start())
        return 1;

    frmMain window(commands, programFolder.path());
    window.findChild<QLineEdit *>(QStringLiteral("txtIP"))->setText(QStringLiteral("127.0.0.1"));
    window.findChild<QLineEdit *>(QStringLiteral("txtPort"))->setText(QString::number(server.Port()));
    window.findChild<QLineEdit *>(QStringLiteral("txtPassword"))->setText(QStringLiteral("practice"));
    window.show();
    bool saved = Save(&window, folder, QStringLiteral("frmMain-disconnected.png"));

    auto *command = window.findChild<QLineEdit *>(QStringLiteral("txtSend"));
    window.findChild<QPushButton *>(QStringLiteral("cmdConnect"))->click();
    // The wait runs the event loop, which lets the challenge arrive before the first command goes.
    QTest::qWait(200);
    for (const QString &typed : {QStringLiteral("status"), QStringLiteral("sv_gravity")}) {
        command->setText(typed);
        window.findChild<QPushButton *>(QStringLiteral("cmdSend"))->click();
        QTest::qWait(200);
    }
    // Typed key by key, because the box completes on key events and setText alone would show no
    // suggestion.
    QTest::keyClicks(command, QStringLiteral("mp_t"));
    QTest::qWait(50);
    // Save stands to the left of && so that this picture is taken even when an earlier one failed.
    saved = Save(&window, folder, QStringLiteral("frmMain-connected.png")) && saved;

    // Larger, with the fixed-width face the options window offers, and the find bar under the log.
    window.findChild<QAction *>(QStringLiteral("mnuInter"))->trigger();
    auto *options = window.findChild<QWidget *>(QStringLiteral("frmOpt"));
    if (auto *fixed = options ? options->findChild<QCheckBox *>(QStringLiteral("chkFixedFace")) : nullptr)
        fixed->click();
    saved = options && Save(options, folder, QStringLiteral("frmOpt.png")) && saved;
    window.resize(790, 580);
    command->clear();
    command->setText(QStringLiteral("status"));
    window.findChild<QPushButton *>(QStringLiteral("cmdSend"))->click();
    QTest::qWait(200);
    saved = Save(&window, folder, QStringLiteral("frmMain-larger.png")) && saved;
    window.showMaximized();
    QTest::qWait(100);
    window.findChild<QAction *>(QStringLiteral("mnuFind"))->trigger();
    QTest::keyClicks(window.findChild<QLineEdit *>(QStringLiteral("txtFind")), QStringLiteral("sv_gravity"));
    QTest::qWait(50);
    saved = Save(&window, folder, QStringLiteral("frmMain-maximised.png")) && saved;
    window.showNormal();
    if (options)
        options->close();
    options = nullptr;
    window.findChild<QAction *>(QStringLiteral("mnuAK"))->trigger();
    auto *about = window.findChild<QWidget *>(QStringLiteral("frmAbout"));
    saved = about && Save(about, folder, QStringLiteral("frmAbout.png")) && saved;

    // A port that takes datagrams and never answers, as a server that stays silent does.
    QUdpSocket silent;
    // Port 0 lets the system choose a free one. While the socket is bound, datagrams to it are
    // accepted rather than refused.
    silent.bind(QHostAddress::LocalHost, 0);
    frmMain unanswered(commands, programFolder.path());
    unanswered.findChild<QLineEdit *>(QStringLiteral("txtIP"))->setText(QStringLiteral("127.0.0.1"));
    unanswered.findChild<QLineEdit *>(QStringLiteral("txtPort"))->setText(QString::number(silent.localPort()));
    unanswered.findChild<QLineEdit *>(QStringLiteral("txtPassword"))->setText(QStringLiteral("practice"));
    unanswered.show();
    unanswered.findChild<QPushButton *>(QStringLiteral("cmdConnect"))->click();
    // Longer than the five seconds after which the console says that nothing answered.
    QTest::qWait(5500);
    saved = Save(&unanswered, folder, QStringLiteral("frmMain-silence.png")) && saved;
    return saved ? 0 : 1;
}
