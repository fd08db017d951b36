#include <QApplication>

#include <cstdlib>
#include <unistd.h>

#include "app/MainWindow.h"

int main(int argc, char *argv[])
{
#if defined(Q_OS_LINUX)
    // GLib reads G_SLICE once, as it is loaded, before main(). Its slice allocator keeps what the decoders'
    // threads free (hundreds of MB after a burst of loads) for the rest of the run; plain malloc hands it
    // back. So the program starts itself again once with the setting, unless it is already set.
    if (!std::getenv("G_SLICE") && setenv("G_SLICE", "always-malloc", 1) == 0)
        execv("/proc/self/exe", argv); // on failure, go on as we are
#endif
    QApplication app(argc, argv);
    Q_INIT_RESOURCE(resources);
    QCoreApplication::setOrganizationName(QStringLiteral("Quendrix"));
    QCoreApplication::setApplicationName(QStringLiteral("Kavadeck"));
    QCoreApplication::addLibraryPath(QCoreApplication::applicationDirPath());
    MainWindow window;
    window.show();
    return app.exec();
}
