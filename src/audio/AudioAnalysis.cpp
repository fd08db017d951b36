/*
 * Writes an analysis as a CBOR map and reads it back, checking every field on the way in. Fields
 * fail separately: a damaged outline leaves the length and rate intact, while the three loudness
 * figures are taken together or not at all.
 */
#include "audio/AudioAnalysis.h"

#include <QCborArray>

#include <cmath>

namespace {
const QString WaveformKey = QStringLiteral("waveform");
const QString FramesKey = QStringLiteral("frames");
const QString RateKey = QStringLiteral("rate");
const QString IntegratedKey = QStringLiteral("integratedLufs");
const QString RangeKey = QStringLiteral("rangeLu");
const QString TruePeakKey = QStringLiteral("truePeakDbtp");

// A level in dB: finite, or -inf for silence (no signal above the gate).
bool isLevel(const QCborValue &v)
{
    // Rules out NaN and plus infinity but lets minus infinity through.
    return v.isDouble() && !std::isnan(v.toDouble()) && v.toDouble() != HUGE_VAL;
}
} // namespace

QCborMap AudioAnalysis::toCbor() const
{
    QCborMap map;
    QCborArray slices;
    // Stored as doubles because fromCbor takes a slice of any other type as damage.
    for (float v : waveform)
        slices.append(double(v));
    map.insert(WaveformKey, slices);
    map.insert(FramesKey, frames);
    map.insert(RateKey, sampleRate);
    // Without a measurement the three keys are left out, which fromCbor reads back as not
    // measured.
    if (loudness.measured) {
        map.insert(IntegratedKey, loudness.integratedLufs);
        map.insert(RangeKey, loudness.rangeLu);
        map.insert(TruePeakKey, loudness.truePeakDbtp);
    }
    return map;
}

AudioAnalysis AudioAnalysis::fromCbor(const QCborMap &map)
{
    AudioAnalysis analysis;
    const QCborArray slices = map.value(WaveformKey).toArray();
    analysis.waveform.reserve(slices.size());
    for (const QCborValue &v : slices) {
        const double d = v.toDouble(-1.0);
        if (!v.isDouble() || !std::isfinite(d) || d < 0.0 || d > 1.0) {
            analysis.waveform.clear(); // a damaged outline is no outline
            break;
        }
        analysis.waveform.append(float(d));
    }
    const QCborValue frames = map.value(FramesKey);
    // A length of 0 is valid; a missing, negative or non-integer one becomes -1.
    analysis.frames = frames.isInteger() && frames.toInteger() >= 0 ? frames.toInteger() : -1;
    const QCborValue rate = map.value(RateKey);
    // The upper limit also keeps the cast to int in range; 768001 reads as 0, unknown.
    analysis.sampleRate = rate.isInteger() && rate.toInteger() > 0 && rate.toInteger() <= 768000 ? int(rate.toInteger()) : 0;
    const QCborValue integrated = map.value(IntegratedKey);
    const QCborValue range = map.value(RangeKey);
    const QCborValue truePeak = map.value(TruePeakKey);
    // The range must be finite, unlike the two levels, which may be minus infinity for a silent
    // file.
    if (isLevel(integrated) && range.isDouble() && std::isfinite(range.toDouble()) && isLevel(truePeak)) {
        analysis.loudness.measured = true;
        analysis.loudness.integratedLufs = integrated.toDouble();
        analysis.loudness.rangeLu = range.toDouble();
        analysis.loudness.truePeakDbtp = truePeak.toDouble();
    }
    return analysis;
}
