#include "consoletest.h"
#include "replylog.h"
#include "settings.h"
#include "widgetcolours.h"

#include <QApplication>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

namespace {

const QStringList SchemeKeys = {"FormFore", "FormBack", "ConFore", "ConBack", "TBoxFore", "TBoxBack"};

// Distinct stored and default colours, so every read shows where it came from.
void WriteDistinctScheme(const ScratchFolder &folder)
{
    for (int i = 0; i < SchemeKeys.size(); ++i) {
        folder.SetScheme(SchemeKeys.at(i), QString::number(0x010101 * (i + 1)));
        folder.SetScheme("Def" + SchemeKeys.at(i), QString::number(0x101010 * (i + 1)));
    }
}

int Stored(const QString &key)
{
    return 0x010101 * (SchemeKeys.indexOf(key) + 1);
}

QWidget *Control(frmMain &window, const QString &name)
{
    return name == "frmMain" ? &window : window.findChild<QWidget *>(name);
}

} // namespace

class TestScheme : public QObject
{
    Q_OBJECT

private slots:
    void init() { m_messages = std::make_unique<MessageRecorder>(); }
    void cleanup() { m_messages.reset(); }

    void appliesTheStoredSchemeAtLoad_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<bool>("fore");
        QTest::addColumn<QString>("key");  // empty: keeps its design colour
        QTest::addColumn<QColor>("drawn"); // invalid: not drawn with

        QTest::newRow("window foreground") << "frmMain" << true << "FormFore" << QColor();
        QTest::newRow("window background") << "frmMain" << false << "FormBack" << QColor(2, 2, 2);
        QTest::newRow("fraRes caption") << "fraRes" << true << "FormFore" << QColor(1, 1, 1);
        QTest::newRow("fraRes background") << "fraRes" << false << "FormBack" << QColor(2, 2, 2);
        QTest::newRow("fraCon caption") << "fraCon" << true << "FormFore" << QColor(1, 1, 1);
        QTest::newRow("fraCon background") << "fraCon" << false << "FormBack" << QColor(2, 2, 2);
        QTest::newRow("txtGet text") << "txtGet" << true << "ConFore" << QColor(3, 3, 3);
        QTest::newRow("txtGet background") << "txtGet" << false << "ConBack" << QColor(4, 4, 4);
        for (const char *box : {"txtIP", "txtPort", "txtPassword", "txtSend"})
            QTest::newRow(QByteArray(box) + " text") << box << true << "TBoxFore" << QColor(5, 5, 5);
        for (const char *box : {"txtIP", "txtPort", "txtPassword"})
            QTest::newRow(QByteArray(box) + " background") << box << false << "TBoxBack" << QColor(6, 6, 6);
        QTest::newRow("txtSend background keeps the button face") << "txtSend" << false << "" << QColor();
    }
    void appliesTheStoredSchemeAtLoad()
    {
        QFETCH(QString, control);
        QFETCH(bool, fore);
        QFETCH(QString, key);
        QFETCH(QColor, drawn);
        ScratchFolder folder;
        WriteDistinctScheme(folder);
        frmMain window(CommandList{}, folder.Path());
        QWidget *target = Control(window, control);
        const ColourSide side = fore ? ColourSide::Fore : ColourSide::Back;
        QCOMPARE(ControlColour(target, side), key.isEmpty() ? SystemButtonFace : Stored(key));
        if (!drawn.isValid())
            return;
        QWidget *painted = control == "frmMain" ? window.centralWidget() : target;
        const bool textBox = qobject_cast<QLineEdit *>(target) || qobject_cast<ReplyLog *>(target);
        const QPalette::ColorRole role =
            textBox ? (fore ? QPalette::Text : QPalette::Base) : (fore ? QPalette::WindowText : QPalette::Window);
        QCOMPARE(painted->palette().color(QPalette::Active, role), drawn);
    }

    void fallsBackForUnusableColourKeys_data()
    {
        QTest::addColumn<QString>("stored"); // "missing": the key is not in the file
        QTest::addColumn<QString>("storedDefault");
        QTest::addColumn<int>("shown");

        const int designBackground = 0x00E0E0E0;
        QTest::newRow("usable") << "255"
                                << "65280" << 255;
        QTest::newRow("missing key") << "missing"
                                     << "65280" << 65280;
        QTest::newRow("empty value") << ""
                                     << "65280" << 65280;
        QTest::newRow("not a number") << "dark"
                                      << "65280" << 65280;
        QTest::newRow("fraction") << "25.5"
                                  << "65280" << 65280;
        QTest::newRow("hexadecimal") << "0xFF"
                                     << "65280" << 65280;
        QTest::newRow("beyond 32 bits") << "4294967296"
                                        << "65280" << 65280;
        QTest::newRow("unknown system colour") << "-2147483623"
                                               << "65280" << 65280;
        QTest::newRow("known system colour") << "-2147483643"
                                             << "65280" << int(SystemWindowBackground);
        QTest::newRow("default unusable too") << "dark"
                                              << "darker" << designBackground;
        QTest::newRow("both missing") << "missing"
                                      << "missing" << designBackground;
    }
    void fallsBackForUnusableColourKeys()
    {
        QFETCH(QString, stored);
        QFETCH(QString, storedDefault);
        QFETCH(int, shown);
        ScratchFolder folder;
        QByteArray settings = "[SCHEME]\r\n";
        if (stored != "missing")
            settings += "ConBack=" + stored.toLatin1() + "\r\n";
        if (storedDefault != "missing")
            settings += "DefConBack=" + storedDefault.toLatin1() + "\r\n";
        folder.WriteSettingsBytes(settings);
        frmMain window(CommandList{}, folder.Path());
        auto *log = window.findChild<ReplyLog *>("txtGet");
        QCOMPARE(ControlColour(log, ColourSide::Back), shown);
        QVERIFY(m_messages->Messages.isEmpty());
    }

    void commandBoxTakesTheStoredBackgroundOnConnect()
    {
        ScriptedServer server;
        ConsoleWindow console;
        WriteDistinctScheme(console.Folder);
        QLineEdit *box = console.txtSend();
        const ColourValue addressBackground = ControlColour(console.txtIP(), ColourSide::Back);
        QCOMPARE(ControlColour(box, ColourSide::Back), SystemButtonFace);
        QCOMPARE(box->palette().color(QPalette::Base), QApplication::palette().color(QPalette::Button));

        // Read from the file at the moment of connecting, not at load.
        console.ConnectTo(server.Port());
        QCOMPARE(ControlColour(box, ColourSide::Back), Stored("TBoxBack"));
        QCOMPARE(box->palette().color(QPalette::Base), QColor(6, 6, 6));
        console.cmdDisconnect()->click();
        QCOMPARE(ControlColour(box, ColourSide::Back), Stored("TBoxBack"));

        console.Folder.SetScheme("TBoxBack", "255");
        console.cmdConnect()->click();
        QCOMPARE(ControlColour(box, ColourSide::Back), 255);
        QCOMPARE(ControlColour(console.txtIP(), ColourSide::Back), addressBackground);
    }

    void savesTheColoursInEffectWhenClosed()
    {
        ScratchFolder folder;
        folder.WriteSettingsBytes("[SCHEME]\r\nFormFore=1\r\nFormBack=-2147483633\r\nConFore=3\r\nConBack=4\r\n"
                                  "TBoxFore=-2147483640\r\nTBoxBack=6\r\nDefFormFore=11\r\nDefTBoxBack=16\r\n"
                                  "[MARBREL]\r\nPath=/srv/www/\r\n");
        frmMain window(CommandList{}, folder.Path());
        window.Scheme().ApplyToGroup(ColourGroup::Console, ColourSide::Back, 16384);
        // Only the window, txtGet and txtIP stand for their groups when saving.
        SetControlColour(window.findChild<QGroupBox *>("fraRes"), ColourSide::Back, 255);
        SetControlColour(window.findChild<QLineEdit *>("txtSend"), ColourSide::Fore, 255);
        window.close();
        const QMap<QString, QString> expected = {{"FormFore", "1"},     {"FormBack", "-2147483633"}, {"ConFore", "3"},
                                                 {"ConBack", "16384"},  {"TBoxFore", "-2147483640"}, {"TBoxBack", "6"},
                                                 {"DefFormFore", "11"}, {"DefTBoxBack", "16"}};
        for (auto key = expected.cbegin(); key != expected.cend(); ++key)
            QCOMPARE(folder.Scheme(key.key()), key.value());
        QCOMPARE(ReadSetting("MARBREL", "Path", folder.SettingsFile()), QStringLiteral("/srv/www/"));
    }

    void savesTheDesignColoursWhenTheFileHoldsNone()
    {
        ScratchFolder folder;
        QFile::remove(folder.SettingsFile());
        {
            frmMain window(CommandList{}, folder.Path());
            window.close();
        }
        QCOMPARE(folder.Scheme("FormBack"), QString::number(SystemButtonFace));
        QCOMPARE(folder.Scheme("FormFore"), QString::number(SystemButtonText));
        QCOMPARE(folder.Scheme("ConFore"), QStringLiteral("128"));
        QCOMPARE(folder.Scheme("ConBack"), QString::number(0x00E0E0E0));
        QCOMPARE(folder.Scheme("TBoxFore"), QString::number(SystemWindowText));
        QCOMPARE(folder.Scheme("TBoxBack"), QString::number(SystemWindowBackground));
    }

    // The scheme without a window: each group's controls take its colour, and what is saved
    // stands for each group by one of its controls.
    void recoloursGroupsWithoutAWindow()
    {
        ScratchFolder folder;
        WriteDistinctScheme(folder);
        QWidget window, responseFrame, controlsFrame, log, address, port, password, command;
        ColourScheme scheme(
            {&window, &responseFrame, &controlsFrame, &log, &address, &port, &password, &command},
            [&folder] { return SettingsLocation{folder.SettingsFile()}; }, nullptr);
        scheme.ApplyStored();
        QCOMPARE(ControlColour(&controlsFrame, ColourSide::Fore), Stored("FormFore"));
        QCOMPARE(ControlColour(&password, ColourSide::Back), Stored("TBoxBack"));
        QCOMPARE(ControlColour(&command, ColourSide::Back), 0); // Connect gives it its background
        scheme.ApplyCommandBoxBackground();
        QCOMPARE(ControlColour(&command, ColourSide::Back), Stored("TBoxBack"));

        scheme.ApplyToGroup(ColourGroup::TextBox, ColourSide::Fore, 255);
        for (const QWidget *box : {&address, &port, &password, &command})
            QCOMPARE(ControlColour(box, ColourSide::Fore), 255);
        QCOMPARE(ControlColour(&log, ColourSide::Fore), Stored("ConFore"));
        scheme.ApplyToGroup(ColourGroup::GeneralInterface, ColourSide::Back, 128);
        for (const QWidget *part : {&window, &responseFrame, &controlsFrame})
            QCOMPARE(ControlColour(part, ColourSide::Back), 128);

        QStringList saved;
        for (const SettingValue &value : scheme.InEffect())
            saved.append(value.Key + "=" + value.Value);
        QCOMPARE(saved, (QStringList{"FormBack=128", "FormFore=" + QString::number(Stored("FormFore")),
                                     "ConFore=" + QString::number(Stored("ConFore")),
                                     "ConBack=" + QString::number(Stored("ConBack")), "TBoxFore=255",
                                     "TBoxBack=" + QString::number(Stored("TBoxBack"))}));
    }

private:
    std::unique_ptr<MessageRecorder> m_messages;
};

QTEST_MAIN(TestScheme)
#include "test_scheme.moc"
