#pragma once

#include <QString>
#include <QVector>

namespace kvdtest {

// Short audio fixtures written by the tests themselves.
enum class SampleFormat { Int16, Float32 };

struct AudioData {
    int sampleRate = 48000;
    int channels = 2;
    QVector<float> samples; // interleaved, -1..1 (values outside are clipped for Int16)

    int frames() const { return channels > 0 ? samples.size() / channels : 0; }
};

// Generators, all interleaved over `channels`.
AudioData sine(double frequency, int durationMs, double amplitude = 0.5, int channels = 2, int sampleRate = 48000);
AudioData silence(int durationMs, int channels = 2, int sampleRate = 48000);
AudioData square(double frequency, int durationMs, double amplitude = 1.0, int channels = 2, int sampleRate = 48000);
// Left and right carry different constant values (e.g. to tell the channels apart).
AudioData stereoConstant(float left, float right, int durationMs, int sampleRate = 48000);
// A ramp of distinct values, so a test can check sample-exact positions: frame i holds
// (i % 1000) / 1000.0 on every channel, scaled by `amplitude`.
AudioData ramp(int frames, int channels = 2, int sampleRate = 48000, double amplitude = 0.5);

// Writes a RIFF/WAVE file; returns false when the file cannot be written.
bool writeWav(const QString &path, const AudioData &data, SampleFormat format = SampleFormat::Int16);

// Writes a file that is not audio at all.
bool writeJunk(const QString &path, int bytes = 4096);

} // namespace kvdtest
