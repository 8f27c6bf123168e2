// The command-line habits every Scanlet program shares: -h/--help and -v/--version (and not Qt's
// --help-all), a usage line with the program's name rather than the path it was started from,
// exit status 0 on success, 1 on a failure and 2 on a usage error, and after a usage error the
// message and "Try 'NAME --help'." on standard error.
#pragma once

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QString>

#include <cstdio>

namespace scanlet
{

enum CommonExitStatus { kExitOk = 0, kExitFailure = 1, kExitUsage = 2 };

struct StandardOptions {
    QCommandLineOption help{{QStringLiteral("h"), QStringLiteral("help")},
                            QStringLiteral("Display this help and exit.")};
    QCommandLineOption version{{QStringLiteral("v"), QStringLiteral("version")},
                               QStringLiteral("Display the version and exit.")};
};

inline StandardOptions addStandardOptions(QCommandLineParser& parser)
{
    StandardOptions options;
    parser.addOption(options.help);
    parser.addOption(options.version);
    return options;
}

// The parser's help, its usage line naming the program as program.
inline QString helpText(const QCommandLineParser& parser, const QString& program)
{
    QString text = parser.helpText();
    const QString usage = QStringLiteral("Usage: ");
    const QString started = QCoreApplication::arguments().value(0);
    if (!started.isEmpty() && text.startsWith(usage + started))
        text.replace(usage.size(), started.size(), program);
    return text;
}

inline void printHelp(const QCommandLineParser& parser, const QString& program)
{
    std::fputs(qPrintable(helpText(parser, program)), stdout);
}

inline void printVersion(const QString& program, const char* version)
{
    std::printf("%s %s\n", qPrintable(program), version);
}

// Prints the help or the version when the command line asks for one; returns whether it did, the
// program then ending with kExitOk.
inline bool printedHelpOrVersion(const QCommandLineParser& parser, const StandardOptions& options,
                                 const QString& program, const char* version)
{
    if (parser.isSet(options.help))
        printHelp(parser, program);
    else if (parser.isSet(options.version))
        printVersion(program, version);
    else
        return false;
    return true;
}

// What was wrong with the command line and where to look, as lines for standard error.
inline QString usageText(const QString& program, const QString& message)
{
    return QStringLiteral("%1: %2\nTry '%1 --help'.\n").arg(program, message);
}

// Prints usageText on standard error; returns kExitUsage.
inline int usageError(const QString& program, const QString& message)
{
    std::fputs(qPrintable(usageText(program, message)), stderr);
    return kExitUsage;
}

} // namespace scanlet
