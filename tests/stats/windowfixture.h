#pragma once

#include "detectingsession.h"
#include "endpoint.h"
#include "fixtures.h"
#include "freshrun.h"
#include "frmweb.h"
#include "loopbackserver.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

// A control's place in pixels from the design's twips, 15 to the pixel.
inline QRect DesignRect(int x, int y, int width, int height)
{
    // Adding 7 before dividing rounds to the nearest pixel: 22 twips give 29 / 15 = 1, and 23 give
    // 30 / 15 = 2.
    return {(x + 7) / 15, (y + 7) / 15, (width + 7) / 15, (height + 7) / 15};
}

// A statistics window with its own settings file and page folder in a fresh temporary folder.
struct StatsWindow {
    FreshServerMemory freshRun;
    // Must stay first: the paths and the window are initialised from it, and it is destroyed after
    // them.
    QTemporaryDir dir;
    const QString settings = dir.filePath(QStringLiteral("rcon.ini"));
    const QString pageFolder = dir.filePath(QStringLiteral("www"));
    const QString page = pageFolder + QStringLiteral("/marbrel.html");
    frmWeb window{settings};

    // An empty folder box means the process's current folder here, which the tests arrange; the
    // program's own default (its documents folder, for these tests' folder) is the test's to set.
    StatsWindow()
    {
        QDir(dir.path()).mkdir(QStringLiteral("www"));
        window.SetDefaultPageFolder(QString());
    }

    template <typename Widget> Widget *Find(const char *name) const
    {
        Widget *found = window.findChild<Widget *>(QString::fromLatin1(name));
        if (!found)
            qFatal("no control %s", name);
        return found;
    }
    QLineEdit *Box(const char *name) const { return Find<QLineEdit>(name); }
    // The session has found which protocol the server speaks.
    bool FoundProtocol() const
    {
        const auto *session = window.findChild<DetectingSession *>();
        return session && session->Speaking();
    }
    QPushButton *Button(const char *name) const { return Find<QPushButton>(name); }

    void Fill(const QString &host, quint16 port, const QString &seconds,
              const QString &password = QStringLiteral("secret"))
    {
        Box("txtIP")->setText(host);
        Box("txtPort")->setText(QString::number(port));
        Box("txtPoll")->setText(seconds);
        Box("txtPassword")->setText(password);
        Box("txtDir")->setText(pageFolder); // typed without the trailing separator
    }

    // The status line whole, as its tip holds it: the corner shows as much of it as fits.
    QString Status() const { return Find<QLabel>("lblStatus")->toolTip(); }

    QByteArray Page() const { return FileBytes(page); }

    bool ShowActive()
    {
        window.show();
        window.activateWindow();
        return QTest::qWaitForWindowActive(&window);
    }
};
