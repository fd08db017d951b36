/*
 * Reduces decoded audio buffers to one peak value per time slice. With a known duration, a buffer
 * goes straight into the slices; until then its frame peaks wait in two early stores, exact frames
 * first and per-millisecond maxima after that. The first buffer with a duration, or the final
 * result call, empties both stores into the slices. All of this state belongs to one decoding
 * pass, so reset has to come before the next one.
 */
#include "pads/WaveformAccumulator.h"

#include <algorithm>
#include <cmath>
#include <cstring>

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
    if (!buffer.isValid())
        return;
    const QAudioFormat format = buffer.format();
    const int channels = format.channelCount();
    const qsizetype frames = buffer.frameCount();
    if (channels <= 0 || frames <= 0 || format.bytesPerFrame() <= 0)
        return;
    const qint64 rate = format.sampleRate() < 2 ? 1 : format.sampleRate();
    const qint64 startUs = std::max<qint64>(0, buffer.startTime());
    // The furthest end wins, so a buffer arriving out of order cannot shorten it: 24000 frames at
    // 48000 Hz starting at 500000 us end at 1000000 us.
    m_endUs = std::max(m_endUs, startUs + frames * 1000000 / rate);

    if (durationMs > 0) {
        if (!m_early.isEmpty() || !m_earlyMs.isEmpty())
            placeEarlyFrames(durationMs);
        accumulateWaveformPeaks(m_peaks, buffer, durationMs);
        return;
    }

    // Length not known yet: keep the loudest value of each frame.
    const int bytesPerFrame = format.bytesPerFrame();
    const int bytesPerSample = format.bytesPerSample();
    const bool isFloat = format.sampleFormat() == QAudioFormat::Float;
    const char *data = buffer.constData<char>();
    // Decided once per buffer: one that begins below the limit is kept whole, even if it crosses
    // it.
    const bool exact = m_earlyFrames < EarlyFrameLimit * rate;
    EarlyBuffer early;
    if (exact) {
        early.startUs = buffer.startTime(); // as the slices of a known length take it
        early.sampleRate = int(rate);
        early.values.reserve(frames);
    }
    for (qsizetype i = 0; i < frames; ++i) {
        const char *frame = data + i * bytesPerFrame;
        float value = 0.0f;
        for (int c = 0; c < channels; ++c) {
            float v;
            if (isFloat)
                std::memcpy(&v, frame + c * bytesPerSample, sizeof v);
            else
                v = format.normalizedSampleValue(frame + c * bytesPerSample);
            value = std::max(value, std::fabs(v));
        }
        if (exact) {
            early.values.append(value);
            continue;
        }
        // Frame 96 at 48000 Hz in a buffer starting at 0 lies at 2000 us, so it goes to
        // millisecond 2.
        const qint64 ms = (startUs + i * 1000000 / rate) / 1000;
        if (ms >= m_earlyMs.size())
            m_earlyMs.resize(ms + 1, 0.0f);
        m_earlyMs[ms] = std::max(m_earlyMs[ms], value);
    }
    if (exact) {
        m_earlyFrames += frames;
        m_early.append(early);
    }
}

void WaveformAccumulator::placeEarlyFrames(qint64 durationMs)
{
    for (const EarlyBuffer &early : qAsConst(m_early)) {
        for (qsizetype i = 0; i < early.values.size(); ++i) {
            const int slice = waveformSliceOf(early.startUs, i, early.sampleRate, durationMs, m_sliceCount);
            m_peaks[slice] = std::max(m_peaks[slice], early.values.at(i));
        }
    }
    for (qsizetype ms = 0; ms < m_earlyMs.size(); ++ms) {
        // Frame 0 adds no offset, so the start time alone picks the slice and the rate of 1 has no
        // effect.
        const int slice = waveformSliceOf(ms * 1000, 0, 1, durationMs, m_sliceCount);
        m_peaks[slice] = std::max(m_peaks[slice], m_earlyMs.at(ms));
    }
    m_early.clear();
    m_earlyFrames = 0;
    m_earlyMs.clear();
}

QList<float> WaveformAccumulator::result()
{
    // The length is rounded up to whole milliseconds, so 1500 us counts as 2 ms, and is at least 1
    // because 0 would mean unknown.
    if (!m_early.isEmpty() || !m_earlyMs.isEmpty())
        placeEarlyFrames(std::max<qint64>(1, (m_endUs + 999) / 1000));
    return scaleWaveformPeaks(m_peaks);
}
