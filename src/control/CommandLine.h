#pragma once

#include <QString>
#include <QStringList>

// The program's command line: what it asks for at start, and what a second start on the same data
// folder hands to the running program. Parsing never prints and never exits, so both places (and the
// tests) decide what to do with the result.
class CommandLine
{
public:
    enum class Outcome {
        Run,     // start (or hand over) with the options below
        Help,    // --help: print helpText() and exit successfully
        Version, // --version: print versionText() and exit successfully
        Error    // an unknown option or a bad value: print errorText and helpText(), exit with failure
    };

    struct Options {
        Outcome outcome = Outcome::Run;
        QString errorText;
        QString project;     // --project NAME, as given; empty when not asked for
        int remotePort = 0;  // --remote-port N; 0 when not asked for
        int oscPort = 0;     // --osc-port N; 0 when not asked for
    };

    // `arguments` includes the program name first, as QCoreApplication::arguments() gives it.
    static Options parse(const QStringList &arguments);
    static QString helpText();
    static QString versionText();
};
