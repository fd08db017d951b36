#pragma once

// A peak limiter for the summed output: no sample leaves above its threshold (-1 dBFS), and below it
// the audio passes untouched, bit for bit. The gain drops at once to what the loudest frame needs,
// holds for a moment (so a low tone's next cycle meets the same gain) and then returns to unity.
// Block size does not matter: the state carries from one call to the next.
class AudioLimiter
{
public:
    explicit AudioLimiter(int sampleRate, float thresholdDb = -1.0f);

    // Interleaved stereo, in place.
    void process(float *frames, int count);

    float threshold() const { return m_threshold; }
    float gain() const { return m_gain; } // 1 while nothing is limited

private:
    bool anyAbove(const float *frames, int count) const;

    const float m_threshold;
    const int m_holdFrames;
    const float m_release; // share of the distance to unity recovered per frame
    float m_gain = 1.0f;
    int m_holdLeft = 0;
};
