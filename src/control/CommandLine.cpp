/*
 * Turns the argument list into an Options value and supplies the help and version texts. parse()
 * checks in a fixed order and stops at the first finding: parser errors, stray arguments, help,
 * version, the project name, then the two ports. Both parse() and helpText() build a fresh Parser,
 * so nothing is kept between calls and the help lists the same options that are parsed.
 */
#include "control/CommandLine.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>

namespace {

struct Parser {
    QCommandLineParser parser;
    QCommandLineOption help{QStringList{QStringLiteral("h"), QStringLiteral("help")},
                            QStringLiteral("Shows this help and exits.")};
    QCommandLineOption version{QStringList{QStringLiteral("v"), QStringLiteral("version")},
                               QStringLiteral("Shows the program's version and exits.")};
    QCommandLineOption project{QStringLiteral("project"),
                               QStringLiteral("Opens the project NAME of the project folder at start."),
                               QStringLiteral("NAME")};
    QCommandLineOption remotePort{QStringLiteral("remote-port"),
                                  QStringLiteral("Turns the web remote on for this run, on port N."),
                                  QStringLiteral("N")};
    QCommandLineOption oscPort{QStringLiteral("osc-port"),
                               QStringLiteral("Turns OSC control on for this run, on UDP port N."),
                               QStringLiteral("N")};

    // Members are initialised before this body runs, so the options exist by the time addOptions()
    // registers them.
    Parser()
    {
        parser.setApplicationDescription(QStringLiteral("Kavadeck, an audio cartwall for live sound and broadcast."));
        // A word after a single dash is read as one long option: -project means --project, not a
        // row of one-letter options.
        parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
        parser.addOptions({help, version, project, remotePort, oscPort});
    }
};

// A port number given on the command line: 1 to 65535, decimal digits only.
bool portValue(const QString &text, int *port)
{
    bool ok = false;
    const uint value = text.toUInt(&ok, 10);
    // toUInt() accepts a leading plus sign, so that is refused separately. "80x" clears `ok`, and
    // 0 and 65536 fail the range; `port` is left untouched in these cases.
    if (!ok || value < 1 || value > 65535 || text.startsWith(QLatin1Char('+')))
        return false;
    *port = int(value);
    return true;
}

} // namespace

CommandLine::Options CommandLine::parse(const QStringList &arguments)
{
    Options options;
    Parser p;
    // QCommandLineParser takes the first entry as the program name, so an empty list is given one.
    if (!p.parser.parse(arguments.isEmpty() ? QStringList{QStringLiteral("kavadeck")} : arguments)) {
        options.outcome = Outcome::Error;
        options.errorText = p.parser.errorText();
        return options;
    }
    if (!p.parser.positionalArguments().isEmpty()) {
        options.outcome = Outcome::Error;
        options.errorText = QStringLiteral("Unexpected argument: %1").arg(p.parser.positionalArguments().constFirst());
        return options;
    }
    // Help wins over version when both are given, and either one hides a bad project name or port,
    // as those are checked later.
    if (p.parser.isSet(p.help)) {
        options.outcome = Outcome::Help;
        return options;
    }
    if (p.parser.isSet(p.version)) {
        options.outcome = Outcome::Version;
        return options;
    }
    if (p.parser.isSet(p.project)) {
        // Trimming makes a name of spaces only count as empty, and so as an error.
        options.project = p.parser.value(p.project).trimmed();
        if (options.project.isEmpty()) {
            options.outcome = Outcome::Error;
            options.errorText = QStringLiteral("--project needs the name of a project.");
            return options;
        }
    }
    // An option that was not given counts as success and leaves its target at 0.
    const auto port = [&](const QCommandLineOption &option, const char *name, int *target) {
        if (!p.parser.isSet(option))
            return true;
        if (portValue(p.parser.value(option), target))
            return true;
        options.outcome = Outcome::Error;
        options.errorText = QStringLiteral("%1 needs a port number from 1 to 65535, not \"%2\".")
                                .arg(QLatin1String(name), p.parser.value(option));
        return false;
    };
    // The second port is not looked at once the first has failed, so the error names --remote-port
    // when both are wrong. Values read earlier stay in `options`, so callers must look at
    // `outcome` first.
    if (!port(p.remotePort, "--remote-port", &options.remotePort) || !port(p.oscPort, "--osc-port", &options.oscPort))
        return options;
    return options;
}

QString CommandLine::helpText()
{
    Parser p;
    return p.parser.helpText();
}

QString CommandLine::versionText()
{
    // KAVADECK_VERSION must expand to a string literal, because QStringLiteral takes nothing else.
    return QStringLiteral("Kavadeck %1\n").arg(QStringLiteral(KAVADECK_VERSION));
}
