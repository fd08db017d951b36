#include <QApplication>

#include "app/MainWindow.h"

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    Q_INIT_RESOURCE(resources);
    QCoreApplication::setOrganizationName(QStringLiteral("Quendrix"));
    QCoreApplication::setApplicationName(QStringLiteral("Kavadeck"));
    QCoreApplication::addLibraryPath(QCoreApplication::applicationDirPath());
    MainWindow window;
    window.show();
    return app.exec();
}
