#include <cstdio>
#include <cstdlib>

#include <QApplication>
#include <QTimer>

#include <unistd.h>

#include "app/MainWindow.h"
#include "common/MallocArenas.h"
#include "common/Prompts.h"
#include "control/CommandLine.h"
#include "control/OutsideControl.h"
#include "control/SingleInstance.h"
#include "project/ProjectStorage.h"

static void setNames()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Quendrix"));
    QCoreApplication::setApplicationName(QStringLiteral("Kavadeck"));
}

int main(int argc, char *argv[])
{
#if defined(Q_OS_LINUX)
    // GLib reads G_SLICE once, as it is loaded, before main(). Its slice allocator keeps what the decoders'
    // threads free (hundreds of MB after a burst of loads) for the rest of the run; plain malloc hands it
    // back. So the program starts itself again once with the setting, unless it is already set.
    if (!std::getenv("G_SLICE") && setenv("G_SLICE", "always-malloc", 1) == 0)
        execv("/proc/self/exe", argv); // on failure, go on as we are
#endif
    boundMallocArenas();

    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);

    // Help, version and mistakes are answered on the terminal, without a display or a window.
    const CommandLine::Options options = CommandLine::parse(arguments);
    if (options.outcome != CommandLine::Outcome::Run) {
        QCoreApplication core(argc, argv);
        setNames();
        if (options.outcome == CommandLine::Outcome::Help) {
            std::fputs(qPrintable(CommandLine::helpText()), stdout);
            return 0;
        }
        if (options.outcome == CommandLine::Outcome::Version) {
            std::fputs(qPrintable(CommandLine::versionText()), stdout);
            return 0;
        }
        std::fprintf(stderr, "%s\n\n%s", qPrintable(options.errorText), qPrintable(CommandLine::helpText()));
        return 2;
    }

    QApplication app(argc, argv);
    Q_INIT_RESOURCE(resources);
    setNames();
    QCoreApplication::addLibraryPath(QCoreApplication::applicationDirPath());

    // One program per data folder: a later start hands its command line to the first and ends.
    SingleInstance instance(dataFolderPath());
    switch (instance.start(arguments)) {
    case SingleInstance::Role::HandedOver:
        return 0;
    case SingleInstance::Role::Unreachable: {
        const QString text = QCoreApplication::translate(
            "main", "Kavadeck already runs on this data folder but does not answer:\n%1").arg(dataFolderPath());
        std::fprintf(stderr, "%s\n", qPrintable(text));
        Prompts::critical(nullptr, QCoreApplication::translate("main", "Kavadeck"), text);
        return 1;
    }
    case SingleInstance::Role::First:
        break;
    }

    MainWindow window;
    window.restoreWindowState();
    window.show();

    const auto apply = [&window](const CommandLine::Options &given) {
        window.outsideControl()->setRunPorts(given.oscPort, given.remotePort);
        if (!given.project.isEmpty())
            window.openProjectByName(given.project);
    };
    QTimer::singleShot(0, &window, [&window, apply, options] {
        // A project named on the command line wins over the one used last.
        if (options.project.isEmpty())
            window.openLastProject();
        apply(options);
    });
    QObject::connect(&instance, &SingleInstance::commandLineReceived, &window,
                     [&window, apply](const QStringList &handed) {
                         window.setWindowState((window.windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
                         window.show();
                         window.raise();
                         window.activateWindow();
                         const CommandLine::Options given = CommandLine::parse(handed);
                         if (given.outcome == CommandLine::Outcome::Run)
                             apply(given);
                     });
    return app.exec();
}
