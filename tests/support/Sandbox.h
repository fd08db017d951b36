#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

namespace kvdtest {

// A fresh per-user folder for one test: APPDATA points at a new temporary folder for the sandbox's
// life (restored afterwards) and the application's settings are emptied.
class Sandbox
{
public:
    Sandbox();
    ~Sandbox();
    Sandbox(const Sandbox &) = delete;
    Sandbox &operator=(const Sandbox &) = delete;

    QString appData() const;      // the folder APPDATA names
    QString dataFolder() const;   // <APPDATA>/Kavadeck
    QString presetsFolder() const; // <APPDATA>/Kavadeck/presets
    // Writes a file below the sandbox (folders created) and returns its absolute path.
    QString writeFile(const QString &relativePath, const QByteArray &content) const;

private:
    QTemporaryDir m_dir;
    QByteArray m_previousAppData;
    bool m_hadAppData = false;
};

} // namespace kvdtest
