#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

#include <memory>

namespace kvdtest {

// A PulseAudio server of one test's own, so the test may add, remove and listen to sinks without
// disturbing the suite's other tests on the test command's server. Its default sink "kvd_private" is
// kept awake as in the test command; further null sinks are named by the test.
class PrivateSoundServer
{
public:
    PrivateSoundServer(const QString &folder, const QStringList &extraSinks = {});
    ~PrivateSoundServer();

    QString address() const { return QStringLiteral("unix:") + m_folder + QStringLiteral("/pulse/native"); }
    bool start();
    // As a crash does: no goodbye to the clients.
    void kill();
    bool pactl(const QStringList &arguments, QString *output = nullptr) const;
    // Adds a null sink while the server runs; the module's index, empty on failure.
    QString addSink(const QString &name);

private:
    QString m_folder;
    QStringList m_extraSinks;
    std::unique_ptr<QProcess> m_process;
};

// Records one sink's monitor on a server and tells whether anything above silence came through.
class MonitorListener
{
public:
    MonitorListener(const QString &serverAddress, const QString &sink = QStringLiteral("kvd_private"));
    ~MonitorListener();
    bool heardSound();
    // Forgets what was heard so far.
    void reset();

private:
    QProcess m_process;
    bool m_heard = false;
};

} // namespace kvdtest
