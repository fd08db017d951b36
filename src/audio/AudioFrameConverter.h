#pragma once

#include <QVector>

#include <vector>

struct soxr;

// Turns a file's decoded frames (interleaved float, any channel count, the file's own rate) into the
// mixer's: stereo at the mixing rate. More than two channels are mixed down with the ITU-R BS.775
// coefficients (centre and surrounds at -3 dB to their sides, LFE left out), mono goes to both sides at
// full level, and the rate is converted by libsoxr (a real resampler, so a 1 kHz tone stays 1 kHz).
// Frames go in as they are decoded; finish() gives the resampler's last frames at the end.
class AudioFrameConverter
{
public:
    enum class Speaker {
        FrontLeft,
        FrontRight,
        FrontCenter,
        Lfe,
        BackLeft,
        BackRight,
        FrontLeftOfCenter,
        FrontRightOfCenter,
        BackCenter,
        SideLeft,
        SideRight,
        Other, // top speakers, unnamed channels: half the power to each side
    };

    // `layout` names each channel; empty: the usual WAV order for the channel count.
    AudioFrameConverter(int channels, int inputRate, int outputRate, QVector<Speaker> layout = {});
    ~AudioFrameConverter();
    AudioFrameConverter(const AudioFrameConverter &) = delete;
    AudioFrameConverter &operator=(const AudioFrameConverter &) = delete;

    bool isValid() const { return m_valid; }
    int channels() const { return m_channels; }
    int inputRate() const { return m_inputRate; }
    // Stereo in at the output rate: convert() copies the frames as they are.
    bool passesThrough() const { return m_valid && m_channels == 2 && !m_resampler; }

    // Appends the converted frames of `frames` input frames to `out`; returns the frames appended.
    qint64 convert(const float *in, qint64 frames, std::vector<float> &out);
    // The frames the resampler still holds (none without resampling).
    qint64 finish(std::vector<float> &out);

    static QVector<Speaker> defaultLayout(int channels);
    // The left and right gains of one channel in a file of `channels` channels.
    static void gains(Speaker speaker, int channels, float &left, float &right);

private:
    qint64 resample(const float *stereo, qint64 frames, std::vector<float> &out);

    const int m_channels;
    const int m_inputRate;
    const int m_outputRate;
    bool m_valid = false;
    std::vector<float> m_left;  // per channel
    std::vector<float> m_right; // per channel
    std::vector<float> m_stereo;
    soxr *m_resampler = nullptr;
};
