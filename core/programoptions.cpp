#include "programoptions.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

void DescribeOptions(QCommandLineParser &parser, const QString &description)
{
    parser.setApplicationDescription(description);
    parser.addHelpOption();
    parser.addVersionOption();
}

bool IsHelpOrVersion(const char *argument)
{
    static const QStringList spellings = {QStringLiteral("-h"), QStringLiteral("--help"), QStringLiteral("-v"),
                                          QStringLiteral("--version")};
    return spellings.contains(QString::fromLocal8Bit(argument));
}

} // namespace

void AnswerHelpOrVersion(int &argc, char *argv[], const QString &description)
{
    if (std::none_of(argv + 1, argv + argc, IsHelpOrVersion))
        return;
    const QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    DescribeOptions(parser, description);
    // Qt's display options are unknown to a core application; here they change nothing.
    parser.parse(QCoreApplication::arguments());
    if (parser.isSet(QStringLiteral("version")))
        parser.showVersion();
    parser.showHelp(0);
}

void RefuseOtherArguments(const QCoreApplication &app, const QString &description)
{
    QCommandLineParser parser;
    DescribeOptions(parser, description);
    parser.process(app);
    const QStringList arguments = parser.positionalArguments();
    if (!arguments.isEmpty()) {
        const QString note = QStringLiteral("%1: Unexpected argument '%2'; see --help.\n")
                                 .arg(QCoreApplication::applicationName(), arguments.first());
        std::fputs(note.toLocal8Bit().constData(), stderr);
        std::exit(1);
    }
}
