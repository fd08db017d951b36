/*
 * Runs a jackd of its own with the dummy driver, so no sound hardware is needed. The constructor
 * puts the server's name into the environment of this process, and therefore has to run before the
 * first JACK client is opened. start() then blocks until a client can get in, and the destructor
 * stops the server.
 */
#include "JackServer.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

#include <csignal>
#include <sys/prctl.h>


namespace kvdtest {

JackServer::JackServer()
    : m_name(QStringLiteral("kvdtest%1").arg(QCoreApplication::applicationPid()))
{
    // Clients that name no server connect to this one. The process id in the name, such as
    // kvdtest4711, keeps test programs that run at the same time apart.
    qputenv("JACK_DEFAULT_SERVER", m_name.toUtf8());
    qputenv("JACK_NO_AUDIO_RESERVATION", "1");
    // Keeps the client library from launching a server by itself when none is reachable.
    qputenv("JACK_NO_START_SERVER", "1");
}

JackServer::~JackServer()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    if (!m_process.waitForFinished(5000)) {
        m_process.kill();
        m_process.waitForFinished(2000);
    }
}

bool JackServer::start()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("JACK_NO_AUDIO_RESERVATION"), QStringLiteral("1"));
    m_process.setProcessEnvironment(environment);
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    // A test that dies takes its server with it.
    m_process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    // 256 frames at 48000 per second give a period of about 5.3 ms.
    m_process.start(QStringLiteral("jackd"), {QStringLiteral("--no-realtime"), QStringLiteral("-n"), m_name,
                                              QStringLiteral("-d"), QStringLiteral("dummy"), QStringLiteral("-r"),
                                              QStringLiteral("48000"), QStringLiteral("-p"), QStringLiteral("256")});
    if (!m_process.waitForStarted(5000))
        return false;
    // Ready once a client gets in. The check runs in a process of its own: a client library that
    // tried too early stays unable to connect for the rest of its process.
    const QDeadlineTimer deadline(20000);
    // Also ends when jackd exits early, so a failed start does not use up the 20 seconds.
    while (!deadline.hasExpired() && m_process.state() == QProcess::Running) {
        QProcess check;
        check.setProcessEnvironment(environment);
        check.start(QStringLiteral("jack_wait"), {QStringLiteral("-s"), m_name, QStringLiteral("-c")});
        if (check.waitForFinished(5000) && check.readAllStandardOutput().trimmed() == "running")
            return true;
        QThread::msleep(100);
    }
    return false;
}

QString JackServer::output() const
{
    // Reading takes the text out of the process buffer, which needs a non-const object; a second
    // call returns only what was printed since.
    auto &process = const_cast<QProcess &>(m_process);
    return QStringLiteral("jackd %1 (exit %2): %3")
        .arg(process.state() == QProcess::Running ? QStringLiteral("running") : QStringLiteral("not running"))
        .arg(process.exitCode())
        .arg(QString::fromLocal8Bit(process.readAll()));
}

} // namespace kvdtest
