/*
 * Gives a test process its own folders and then its application identity, in two steps that
 * KAVADECK_TEST_MAIN runs on either side of creating the QApplication.
 */
#include "TestMain.h"

#include <QCoreApplication>
#include <QDir>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

// Q_INIT_RESOURCE does not work inside a namespace, so it is wrapped in a function at file scope.
static void initKavadeckResources()
{
    Q_INIT_RESOURCE(resources);
}

namespace kvdtest {

static QTemporaryDir *processRoot()
{
    // Created on the first call and removed when the process exits normally; later calls return
    // the same folder.
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/kvdtest-XXXXXX"));
    return &dir;
}

void prepareEnvironment()
{
    const QString root = processRoot()->path();
    QDir(root).mkpath(QStringLiteral("appdata"));
    QDir(root).mkpath(QStringLiteral("config"));
    QDir(root).mkpath(QStringLiteral("data"));
    qputenv("APPDATA", QFile::encodeName(root + QStringLiteral("/appdata")));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(root + QStringLiteral("/config")));
    qputenv("XDG_DATA_HOME", QFile::encodeName(root + QStringLiteral("/data")));
    QStandardPaths::setTestModeEnabled(true);
    // setPath() has no effect on QSettings objects that already exist, so this must run before the
    // first one is made.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, root + QStringLiteral("/config"));
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, root + QStringLiteral("/config"));
}

void initApplication()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Quendrix"));
    QCoreApplication::setApplicationName(QStringLiteral("Kavadeck"));
    initKavadeckResources();
}

} // namespace kvdtest
