/*
 * Runs a pulseaudio child process on a Unix socket inside the given folder, controls it with pactl
 * and listens to it with parec. start() launches the process and then polls it through pactl()
 * until it answers; addSink() goes through pactl() as well. The client programs find the server by
 * PULSE_SERVER, so a MonitorListener has to be given the address of a server that is already up.
 * It keeps parec running for its whole life and looks at the samples that have arrived when
 * heardSound() is called.
 */
#include "PrivateSoundServer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcessEnvironment>
#include <QTest>

#include <cstdlib>

namespace kvdtest {

PrivateSoundServer::PrivateSoundServer(const QString &folder, const QStringList &extraSinks)
    : m_folder(folder)
    , m_extraSinks(extraSinks)
{
    QDir().mkpath(m_folder + QStringLiteral("/pulse"));
    // Owner-only access, as the XDG rules require of a runtime directory, which start() makes of
    // this folder.
    QFile::setPermissions(m_folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

PrivateSoundServer::~PrivateSoundServer()
{
    kill();
}

bool PrivateSoundServer::start()
{
    // Calling start() again ends the earlier process first, so a test can restart the server at
    // the same address.
    kill();
    const QString socket = m_folder + QStringLiteral("/pulse/native");
    // A killed server gets no chance to remove its socket file, so a leftover is cleared before
    // the new one binds to that path.
    QFile::remove(socket);
    m_process = std::make_unique<QProcess>();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_folder);
    // Keeps the address of an outer server, if one is set, from reaching the child.
    environment.remove(QStringLiteral("PULSE_SERVER"));
    m_process->setProcessEnvironment(environment);
    m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process->setStandardOutputFile(QProcess::nullDevice());
    // With -n the default startup script is skipped, so the modules loaded here are the ones a
    // test finds. The loopback plays the silent source into kvd_private without end, which keeps
    // that sink running; the dont_move options tie it to these two when other sinks come and go.
    QStringList arguments{
        QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"),
        QStringLiteral("--disallow-exit=yes"), QStringLiteral("--use-pid-file=no"),
        QStringLiteral("--realtime=no"), QStringLiteral("--high-priority=no"), QStringLiteral("-n"),
        QStringLiteral("--log-target=file:") + m_folder + QStringLiteral("/pulse.log"),
        QStringLiteral("--load=module-native-protocol-unix auth-anonymous=1 socket=") + socket,
        QStringLiteral("--load=module-null-sink sink_name=kvd_private rate=48000"),
        QStringLiteral("--load=module-null-source source_name=kvd_private_silence rate=48000"),
        QStringLiteral("--load=module-loopback source=kvd_private_silence sink=kvd_private latency_msec=20 "
                       "source_dont_move=true sink_dont_move=true"),
    };
    for (const QString &sink : std::as_const(m_extraSinks))
        arguments << QStringLiteral("--load=module-null-sink sink_name=%1 rate=48000").arg(sink);
    m_process->start(QStringLiteral("pulseaudio"), arguments);
    if (!m_process->waitForStarted(5000))
        return false;
    QElapsedTimer clock;
    clock.start();
    // A started process is not yet a listening server, so pactl is retried with 50 ms pauses. The
    // limit is checked between rounds, and a pactl call may itself wait up to five seconds, so the
    // whole can last longer than ten. After a timeout the process stays until kill() or the
    // destructor.
    while (clock.elapsed() < 10000) {
        if (pactl({QStringLiteral("info")}) && pactl({QStringLiteral("set-default-sink"), QStringLiteral("kvd_private")}))
            return true;
        QTest::qWait(50);
    }
    return false;
}

void PrivateSoundServer::kill()
{
    if (!m_process)
        return;
    m_process->kill();
    m_process->waitForFinished(5000);
    m_process.reset();
}

bool PrivateSoundServer::pactl(const QStringList &arguments, QString *output) const
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PULSE_SERVER"), address());
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral("pactl"), arguments);
    // A pactl that cannot be started also ends up here as false, because waitForFinished() fails
    // for it. The output is handed over even then.
    const bool ok = process.waitForFinished(5000) && process.exitStatus() == QProcess::NormalExit
        && process.exitCode() == 0;
    if (output)
        *output = QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    return ok;
}

QString PrivateSoundServer::addSink(const QString &name)
{
    QString index;
    // On success load-module prints the index of the new module, which pactl unload-module takes
    // to remove the sink again.
    if (!pactl({QStringLiteral("load-module"), QStringLiteral("module-null-sink"),
                QStringLiteral("sink_name=") + name, QStringLiteral("rate=48000")}, &index))
        return QString();
    return index;
}

MonitorListener::MonitorListener(const QString &serverAddress, const QString &sink)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PULSE_SERVER"), serverAddress);
    m_process.setProcessEnvironment(environment);
    // Headerless signed 16-bit samples, the layout in which heardSound() reads the bytes.
    m_process.start(QStringLiteral("parec"), {QStringLiteral("--device=") + sink + QStringLiteral(".monitor"),
                                              QStringLiteral("--format=s16le"), QStringLiteral("--rate=48000"),
                                              QStringLiteral("--channels=2"), QStringLiteral("--raw"),
                                              QStringLiteral("--latency-msec=20")});
    m_process.waitForStarted(5000);
}

MonitorListener::~MonitorListener()
{
    m_process.kill();
    m_process.waitForFinished(2000);
}

bool MonitorListener::heardSound()
{
    // Takes what has arrived since the last call. A sample counts as sound above 1000, about 3
    // percent of full scale, and once one is found the result stays true until reset().
    const QByteArray bytes = m_process.readAllStandardOutput();
    const auto *samples = reinterpret_cast<const qint16 *>(bytes.constData());
    for (qsizetype i = 0; i < bytes.size() / 2 && !m_heard; ++i)
        m_heard = std::abs(samples[i]) > 1000;
    return m_heard;
}

void MonitorListener::reset()
{
    // The waiting samples are thrown away too, or sound from before the reset would count at the
    // next heardSound().
    m_process.readAllStandardOutput();
    m_heard = false;
}

} // namespace kvdtest
