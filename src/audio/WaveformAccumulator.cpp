#include "pads/WaveformAccumulator.h"

#include <algorithm>

#include <QAudioBuffer>

WaveformAccumulator::WaveformAccumulator(int sliceCount)
    : m_sliceCount(std::max(1, sliceCount))
{
    reset();
}

void WaveformAccumulator::reset()
{
    m_peaks = QList<float>(m_sliceCount, 0.0f);
    m_early.clear();
    m_earlyFrames = 0;
    m_earlyMs.clear();
    m_endUs = 0;
}

void WaveformAccumulator::addBuffer(const QAudioBuffer &buffer, qint64 durationMs)
{
    const QList<float> values = waveformFrameValues(buffer);
    if (values.isEmpty())
        return;
    const int sampleRate = buffer.format().sampleRate();
    const qint64 rate = sampleRate < 2 ? 1 : sampleRate;
    const qint64 startUs = std::max<qint64>(0, buffer.startTime());
    m_endUs = std::max(m_endUs, startUs + values.size() * 1000000 / rate);

    if (durationMs > 0) {
        if (!m_early.isEmpty() || !m_earlyMs.isEmpty())
            placeEarlyFrames(durationMs);
        accumulateWaveformValues(m_peaks, values, buffer.startTime(), sampleRate, durationMs);
        return;
    }

    // Length not known yet: keep the loudest value of each frame, and past the limit of each millisecond.
    if (m_earlyFrames < EarlyFrameLimit * rate) {
        m_early.append(EarlyBuffer{buffer.startTime(), sampleRate, values});
        m_earlyFrames += values.size();
        return;
    }
    for (qsizetype i = 0; i < values.size(); ++i) {
        const qint64 ms = (startUs + i * 1000000 / rate) / 1000;
        if (ms >= m_earlyMs.size())
            m_earlyMs.resize(ms + 1, 0.0f);
        m_earlyMs[ms] = std::max(m_earlyMs[ms], values.at(i));
    }
}

void WaveformAccumulator::placeEarlyFrames(qint64 durationMs)
{
    for (const EarlyBuffer &early : qAsConst(m_early))
        accumulateWaveformValues(m_peaks, early.values, early.startUs, early.sampleRate, durationMs);
    accumulateWaveformValues(m_peaks, m_earlyMs, 0, 1000, durationMs); // one value per millisecond
    m_early.clear();
    m_earlyFrames = 0;
    m_earlyMs.clear();
}

QList<float> WaveformAccumulator::result()
{
    if (!m_early.isEmpty() || !m_earlyMs.isEmpty())
        placeEarlyFrames(std::max<qint64>(1, (m_endUs + 999) / 1000));
    return scaleWaveformPeaks(m_peaks);
}
