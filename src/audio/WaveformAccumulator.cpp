/*
 * Builds the slice maxima of a decoding pass, whether or not the file's length is known yet. Both
 * ways of adding meet in add(), which raises m_peaks directly when given a length and otherwise
 * parks the frames in m_early, later in m_earlyMs. The first call with a length empties both
 * stores into m_peaks. result() does the same with the decoded length, so it belongs after the
 * last buffer, and reset() before another pass.
 */
#include "audio/WaveformAccumulator.h"

#include <algorithm>
#include <cmath>

#include <QAudioBuffer>

// A count below 1 becomes 1, so m_peaks always has a slice 0 to write to.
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
    add(values, nullptr, values.size(), buffer.startTime(), buffer.format().sampleRate(), durationMs);
}

void WaveformAccumulator::addStereo(const float *stereo, qsizetype frames, qint64 startUs, int sampleRate,
                                    qint64 durationMs)
{
    add({}, stereo, frames, startUs, sampleRate, durationMs);
}

void WaveformAccumulator::add(const QList<float> &given, const float *stereo, qsizetype frames, qint64 bufferUs,
                              int sampleRate, qint64 durationMs)
{
    if (frames <= 0)
        return;
    const qint64 rate = sampleRate < 2 ? 1 : sampleRate;
    // QAudioBuffer gives -1 when it has no start time. That counts as 0 here, while the slice
    // functions get the value unchanged and use slice 0.
    const qint64 startUs = std::max<qint64>(0, bufferUs);
    m_endUs = std::max(m_endUs, startUs + frames * 1000000 / rate);

    if (durationMs > 0) {
        // The order of placing does not matter for maxima, but the length does: frames placed now
        // stay in their slices if a later call brings another duration.
        if (!m_early.isEmpty() || !m_earlyMs.isEmpty())
            placeEarlyFrames(durationMs);
        if (stereo)
            accumulateWaveformStereo(m_peaks, stereo, frames, bufferUs, sampleRate, durationMs);
        else
            accumulateWaveformValues(m_peaks, given, bufferUs, sampleRate, durationMs);
        return;
    }

    QList<float> values = given;
    if (stereo) {
        values.resize(frames);
        for (qsizetype i = 0; i < frames; ++i) {
            float value = 0.0f;
            value = std::max(value, std::fabs(stereo[2 * i]));
            value = std::max(value, std::fabs(stereo[2 * i + 1]));
            values[i] = value;
        }
    }
    // Length not known yet: keep the loudest value of each frame, and past the limit of each millisecond.
    if (m_earlyFrames < EarlyFrameLimit * rate) {
        // The limit is tested before appending, so the buffer that crosses it is still kept whole:
        // at 48000 Hz, one arriving after 479999 frames.
        m_early.append(EarlyBuffer{bufferUs, sampleRate, values});
        m_earlyFrames += values.size();
        return;
    }
    for (qsizetype i = 0; i < values.size(); ++i) {
        // For a start of 10000000 us at 48000 Hz, frame 100 lies 2083 us later and falls in
        // millisecond 10002.
        const qint64 ms = (startUs + i * 1000000 / rate) / 1000;
        // Milliseconds skipped over are filled with 0, which raises no peak.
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
    // Rounded up so that the last frames lie within the length: an end at 1500 us gives 2 ms.
    if (!m_early.isEmpty() || !m_earlyMs.isEmpty())
        placeEarlyFrames(std::max<qint64>(1, (m_endUs + 999) / 1000));
    return scaleWaveformPeaks(m_peaks);
}
