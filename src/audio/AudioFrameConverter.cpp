/*
 * Mixes each block down to stereo first and converts its rate second, so the resampler handles two
 * channels whatever the file has. The constructor works out the gain of each channel and creates a
 * resampler only when the rates differ. soxr keeps history between calls, so blocks must come in
 * order, with finish() after the last one. Results are appended to the caller's vector, and an
 * object that is not valid appends nothing.
 */
#include "audio/AudioFrameConverter.h"

#include <soxr.h>

#include <algorithm>
#include <cstring>

#include "audio/AudioLogging.h"

namespace {
constexpr float Minus3dB = 0.70710678f;
}

AudioFrameConverter::AudioFrameConverter(int channels, int inputRate, int outputRate, QVector<Speaker> layout)
    : m_channels(channels)
    , m_inputRate(inputRate)
    , m_outputRate(outputRate)
{
    // Returning early leaves m_valid false, which makes convert() and finish() return 0.
    if (channels <= 0 || channels > 64 || inputRate <= 0 || outputRate <= 0)
        return;
    // A layout of the wrong length is replaced whole, which also keeps layout.at(c) below within
    // range.
    if (layout.size() != channels)
        layout = defaultLayout(channels);
    m_left.resize(size_t(channels));
    m_right.resize(size_t(channels));
    for (int c = 0; c < channels; ++c)
        gains(layout.at(c), channels, m_left[size_t(c)], m_right[size_t(c)]);
    if (inputRate != outputRate) {
        soxr_error_t error = nullptr;
        const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
        const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
        m_resampler = soxr_create(inputRate, outputRate, 2, &error, &io, &quality, nullptr);
        if (error || !m_resampler) {
            qCWarning(lcAudio) << "resampler not available:" << (error ? error : "");
            return;
        }
    }
    m_valid = true;
}

AudioFrameConverter::~AudioFrameConverter()
{
    if (m_resampler)
        soxr_delete(m_resampler);
}

QVector<AudioFrameConverter::Speaker> AudioFrameConverter::defaultLayout(int channels)
{
    using S = Speaker;
    // The order is that of the WAV channel mask, where the back speakers come before the side
    // ones.
    switch (channels) {
    case 1:
        return {S::FrontCenter};
    case 2:
        return {S::FrontLeft, S::FrontRight};
    case 3:
        return {S::FrontLeft, S::FrontRight, S::FrontCenter};
    case 4:
        return {S::FrontLeft, S::FrontRight, S::BackLeft, S::BackRight};
    case 5:
        return {S::FrontLeft, S::FrontRight, S::FrontCenter, S::BackLeft, S::BackRight};
    case 6:
        return {S::FrontLeft, S::FrontRight, S::FrontCenter, S::Lfe, S::BackLeft, S::BackRight};
    case 7:
        return {S::FrontLeft, S::FrontRight, S::FrontCenter, S::Lfe, S::BackCenter, S::SideLeft, S::SideRight};
    case 8:
        return {S::FrontLeft, S::FrontRight, S::FrontCenter, S::Lfe,
                S::BackLeft,  S::BackRight,  S::SideLeft,    S::SideRight};
    default: {
        QVector<Speaker> layout(channels, S::Other);
        // Counts 1 to 8 have their own cases, so this also keeps a count of 0 from indexing an
        // empty vector. Ten channels become a front pair and eight Other.
        if (channels > 8) {
            layout[0] = S::FrontLeft;
            layout[1] = S::FrontRight;
        }
        return layout;
    }
    }
}

void AudioFrameConverter::gains(Speaker speaker, int channels, float &left, float &right)
{
    left = right = 0.0f;
    // Comes before the speaker is looked at, so a lone channel is at full level on both sides even
    // when it is labelled FrontLeft or Lfe.
    if (channels == 1) {
        left = right = 1.0f; // mono: the same sound on both sides
        return;
    }
    switch (speaker) {
    case Speaker::FrontLeft:
    case Speaker::FrontLeftOfCenter:
        left = 1.0f;
        break;
    case Speaker::FrontRight:
    case Speaker::FrontRightOfCenter:
        right = 1.0f;
        break;
    case Speaker::FrontCenter:
    case Speaker::Other:
        // 0.7071 squared is 0.5, so each side gets half the power and the sum stays 1.
        left = right = Minus3dB;
        break;
    case Speaker::BackLeft:
    case Speaker::SideLeft:
        left = Minus3dB;
        break;
    case Speaker::BackRight:
    case Speaker::SideRight:
        right = Minus3dB;
        break;
    case Speaker::BackCenter:
        left = right = 0.5f; // a surround (-3 dB) split over both sides (-3 dB)
        break;
    case Speaker::Lfe:
        break; // left out, as the usual downmix does: no full-range speaker is meant to play it
    }
}

qint64 AudioFrameConverter::convert(const float *in, qint64 frames, std::vector<float> &out)
{
    if (!m_valid || frames <= 0)
        return 0;
    const float *stereo = in;
    // Two channels are taken as left and right as they stand; the gains from the layout are not
    // applied to them.
    if (m_channels != 2) {
        m_stereo.resize(size_t(frames) * 2);
        float *dst = m_stereo.data();
        const int n = m_channels;
        for (qint64 i = 0; i < frames; ++i) {
            const float *frame = in + i * n;
            float l = 0.0f;
            float r = 0.0f;
            for (int c = 0; c < n; ++c) {
                // The sum is not normalised: with front left, centre and back left all at 1.0, the
                // left side reaches 1 + 0.707 + 0.707 = 2.414.
                l += frame[c] * m_left[size_t(c)];
                r += frame[c] * m_right[size_t(c)];
            }
            dst[2 * i] = l;
            dst[2 * i + 1] = r;
        }
        stereo = dst;
    }
    if (!m_resampler) {
        const size_t base = out.size();
        out.resize(base + size_t(frames) * 2);
        std::memcpy(out.data() + base, stereo, size_t(frames) * 2 * sizeof(float));
        return frames;
    }
    // May return 0 for a short block, because soxr holds frames back until it has enough input;
    // they come out in a later call or in finish().
    return resample(stereo, frames, out);
}

qint64 AudioFrameConverter::finish(std::vector<float> &out)
{
    if (!m_valid || !m_resampler)
        return 0;
    return resample(nullptr, 0, out);
}

qint64 AudioFrameConverter::resample(const float *stereo, qint64 frames, std::vector<float> &out)
{
    // Input null with no frames asks soxr for what it still holds.
    qint64 total = 0;
    size_t consumed = 0;
    for (;;) {
        // The output expected for the input still left, plus some slack: 1024 frames from 44100 to
        // 48000 give 1114 + 256 = 1370. When draining, the room is 256 a pass and the loop repeats
        // as needed.
        const size_t room = size_t(double(frames - qint64(consumed)) * m_outputRate / m_inputRate) + 256;
        const size_t base = out.size();
        // Growing may move the storage, so the write position is taken from out.data() again on
        // each pass. The resize after the call trims the unused room.
        out.resize(base + room * 2);
        size_t inDone = 0;
        size_t outDone = 0;
        const float *input = stereo ? stereo + consumed * 2 : nullptr;
        const soxr_error_t error = soxr_process(m_resampler, input, stereo ? size_t(frames) - consumed : 0,
                                                &inDone, out.data() + base, room, &outDone);
        out.resize(base + outDone * 2);
        total += qint64(outDone);
        consumed += inDone;
        if (error) {
            qCWarning(lcAudio) << "resampling failed:" << error;
            // Frames made before the error stay in the output and are counted.
            return total;
        }
        // Done when all input went in and soxr filled less than it was offered.
        if ((!stereo || consumed >= size_t(frames)) && outDone < room)
            return total;
    }
}
