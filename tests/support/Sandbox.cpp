/*
 * Swaps APPDATA for a temporary folder while the object lives and empties the settings at both
 * ends. The other methods build paths below that folder or write files there, and QTemporaryDir
 * removes it at the end.
 */
#include "Sandbox.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

namespace kvdtest {

Sandbox::Sandbox()
{
    // qgetenv() returns an empty array for an unset variable as well, so this flag tells the
    // destructor whether to restore or unset it.
    m_hadAppData = qEnvironmentVariableIsSet("APPDATA");
    m_previousAppData = qgetenv("APPDATA");
    qputenv("APPDATA", QFile::encodeName(m_dir.path()));
    // QSettings() goes by the application and organisation names, so those must be set before a
    // sandbox is made.
    QSettings().clear();
}

Sandbox::~Sandbox()
{
    if (m_hadAppData)
        qputenv("APPDATA", m_previousAppData);
    else
        qunsetenv("APPDATA");
    QSettings().clear();
}

QString Sandbox::appData() const
{
    return m_dir.path();
}

QString Sandbox::dataFolder() const
{
    return QDir(m_dir.path()).filePath(QStringLiteral("Kavadeck"));
}

QString Sandbox::presetsFolder() const
{
    return QDir(dataFolder()).filePath(QStringLiteral("presets"));
}

QString Sandbox::writeFile(const QString &relativePath, const QByteArray &content) const
{
    const QString path = QDir(m_dir.path()).filePath(relativePath);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(content);
    return QFileInfo(path).absoluteFilePath();
}

} // namespace kvdtest
