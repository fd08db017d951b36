/*
 * Builds test sound in memory as interleaved floats and writes it out as WAV files. sine(),
 * square() and silence() go through generate(), which asks a function for one value per frame and
 * copies it to each channel. stereoConstant() and ramp() fill the samples themselves, as one needs
 * a value per channel and the other takes a frame count instead of a duration. writeWav() converts
 * to the chosen format only while writing, so the same data can be stored either way.
 */
#include "WavWriter.h"

#include <QDataStream>
#include <QFile>

#include <algorithm>
#include <cmath>
#include <functional>

namespace kvdtest {

namespace {

int frameCount(int durationMs, int sampleRate)
{
    // Multiplied in 64 bits, since 60000 ms at 48000 Hz makes 2880000000, more than an int holds.
    // Part frames are dropped: 1 ms at 44100 Hz gives 44.
    return int(qint64(durationMs) * sampleRate / 1000);
}

AudioData generate(int durationMs, int channels, int sampleRate, const std::function<float(int)> &valueAt)
{
    AudioData data;
    data.sampleRate = sampleRate;
    data.channels = channels;
    const int frames = frameCount(durationMs, sampleRate);
    data.samples.resize(frames * channels);
    for (int i = 0; i < frames; ++i) {
        const float v = valueAt(i);
        for (int c = 0; c < channels; ++c)
            data.samples[i * channels + c] = v;
    }
    return data;
}

} // namespace

AudioData sine(double frequency, int durationMs, double amplitude, int channels, int sampleRate)
{
    return generate(durationMs, channels, sampleRate, [=](int i) {
        return float(amplitude * std::sin(2.0 * M_PI * frequency * i / sampleRate));
    });
}

AudioData silence(int durationMs, int channels, int sampleRate)
{
    return generate(durationMs, channels, sampleRate, [](int) { return 0.0f; });
}

AudioData square(double frequency, int durationMs, double amplitude, int channels, int sampleRate)
{
    return generate(durationMs, channels, sampleRate, [=](int i) {
        // The position within the period, from 0 to just below 1. At 1000 Hz and 48000 frames a
        // second, frames 0 to 23 are high and 24 to 47 low.
        const double phase = std::fmod(frequency * i / sampleRate, 1.0);
        return float(phase < 0.5 ? amplitude : -amplitude);
    });
}

AudioData stereoConstant(float left, float right, int durationMs, int sampleRate)
{
    AudioData data;
    data.sampleRate = sampleRate;
    data.channels = 2;
    const int frames = frameCount(durationMs, sampleRate);
    data.samples.resize(frames * 2);
    for (int i = 0; i < frames; ++i) {
        data.samples[2 * i] = left;
        data.samples[2 * i + 1] = right;
    }
    return data;
}

AudioData ramp(int frames, int channels, int sampleRate, double amplitude)
{
    AudioData data;
    data.sampleRate = sampleRate;
    data.channels = channels;
    data.samples.resize(frames * channels);
    // Values repeat after 1000 frames, so one marks a position only within such a stretch: at
    // amplitude 0.5, frames 250 and 1250 both hold 0.125.
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            data.samples[i * channels + c] = float(amplitude * (i % 1000) / 1000.0);
    return data;
}

bool writeWav(const QString &path, const AudioData &data, SampleFormat format)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const bool isFloat = format == SampleFormat::Float32;
    const quint16 bytesPerSample = isFloat ? 4 : 2;
    const quint32 dataBytes = quint32(data.samples.size()) * bytesPerSample;
    QDataStream out(&file);
    out.setByteOrder(QDataStream::LittleEndian);
    // Without this QDataStream writes a float as eight bytes, which would not match the four
    // declared in the header.
    out.setFloatingPointPrecision(QDataStream::SinglePrecision);
    out.writeRawData("RIFF", 4);
    // The RIFF size covers what follows this field: 36 more header bytes and the samples.
    out << quint32(36 + dataBytes);
    out.writeRawData("WAVE", 4);
    out.writeRawData("fmt ", 4);
    // Format tag 1 is PCM and 3 is float. Stereo Int16 at 48000 Hz then gives 192000 bytes per
    // second, 4 bytes per frame and 16 bits per sample.
    out << quint32(16) << quint16(isFloat ? 3 : 1) << quint16(data.channels) << quint32(data.sampleRate)
        << quint32(data.sampleRate * data.channels * bytesPerSample) << quint16(data.channels * bytesPerSample)
        << quint16(bytesPerSample * 8);
    out.writeRawData("data", 4);
    out << dataBytes;
    for (float s : data.samples) {
        if (isFloat) {
            out << s;
        } else {
            const float c = std::clamp(s, -1.0f, 1.0f);
            // Each side has its own scale, so -1 becomes -32768 and 1 becomes 32767, and neither
            // end overflows qint16.
            out << qint16(std::lround(c * (c < 0 ? 32768.0f : 32767.0f)));
        }
    }
    return out.status() == QDataStream::Ok && file.error() == QFile::NoError;
}

bool writeJunk(const QString &path, int bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QByteArray junk(bytes, '\0');
    // The text is 25 characters long with its line break and repeats to fill the size, so the file
    // never starts with a RIFF mark.
    for (int i = 0; i < bytes; ++i)
        junk[i] = char("this is not audio at all\n"[i % 25]);
    return file.write(junk) == bytes;
}

} // namespace kvdtest
