/*
 * Records a sound source through a parec child process and measures how strong one frequency is in
 * it. start() launches the process and waits for two full blocks; from then on the process's
 * output signal drives read(), which cuts the byte stream into blocks and keeps the newest result
 * for level(). The caller has to keep the event loop running between readings.
 */
#include "MonitorTone.h"

#include <QSignalSpy>

#include <cmath>
#include <cstring>
#include <vector>

namespace kvdtest {

namespace {
const int rate = 48000;
const int blockFrames = rate / 10;
}

MonitorTone::MonitorTone(double frequency)
    : m_frequency(frequency)
{
    QObject::connect(&m_parec, &QProcess::readyReadStandardOutput, [this] { read(); });
}

MonitorTone::~MonitorTone()
{
    if (m_parec.state() != QProcess::NotRunning) {
        m_parec.kill();
        m_parec.waitForFinished(2000);
    }
}

bool MonitorTone::start()
{
    m_parec.start(QStringLiteral("parec"), {QStringLiteral("--device=kvd_null.monitor"), QStringLiteral("--format=s16le"),
                                             QStringLiteral("--rate=48000"), QStringLiteral("--channels=2"),
                                             QStringLiteral("--latency-msec=20"), QStringLiteral("--raw")});
    if (!m_parec.waitForStarted(5000))
        return false;
    QSignalSpy more(&m_parec, &QProcess::readyReadStandardOutput);
    // At most 150 waits of 100 ms, about 15 s, and fewer if parec exits early.
    for (int i = 0; i < 150 && m_blocks < 2 && m_parec.state() == QProcess::Running; ++i)
        more.wait(100);
    if (m_blocks < 2)
        qWarning() << "parec:" << m_parec.readAllStandardError();
    return m_blocks >= 2;
}

double MonitorTone::level() const
{
    return m_level;
}

void MonitorTone::read()
{
    m_pending += m_parec.readAllStandardOutput();
    // Four bytes per frame, two channels of 16 bits: 4800 frames make 19200 bytes.
    const qsizetype blockBytes = blockFrames * 4;
    while (m_pending.size() >= blockBytes) {
        // Goertzel on the left channel: the amplitude of one frequency in the block.
        const double w = 2.0 * M_PI * m_frequency / rate;
        const double coefficient = 2.0 * std::cos(w);
        double s1 = 0, s2 = 0;
        for (int i = 0; i < blockFrames; ++i) {
            qint16 left = 0;
            std::memcpy(&left, m_pending.constData() + i * 4, 2);
            const double s = left / 32768.0 + coefficient * s1 - s2;
            s2 = s1;
            s1 = s;
        }
        const double power = s1 * s1 + s2 * s2 - coefficient * s1 * s2;
        // A sine of amplitude A gives a magnitude of A * blockFrames / 2, hence the factor; max()
        // keeps a rounding error below zero out of the root.
        m_level = 2.0 * std::sqrt(std::max(0.0, power)) / blockFrames;
        ++m_blocks;
        m_pending.remove(0, blockBytes);
    }
}

} // namespace kvdtest
