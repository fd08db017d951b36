#pragma once

// What a voice's level does over time, sample by sample: its gain, moved smoothly when it changes
// while the voice sounds, and its equal-power fades (sine in, cosine out, so two voices crossfading
// keep a constant power). Owned by the mixing thread; nothing in it allocates or locks.
class AudioEnvelope
{
public:
    // Restarts for a new run: at `gain` at once, and silent rising to full over `fadeInFrames`
    // (none when 0).
    void reset(float gain, int fadeInFrames);
    // Moves to `gain` over `rampFrames` (at once when 0).
    void setGain(float gain, int rampFrames);
    // Falls from where it is to silence over `frames` (1 at least); a fade-in under way turns round.
    void startFadeOut(int frames);
    // Rises from silence to full over `frames`, as a voice joining a crossfade does.
    void startFadeIn(int frames);

    bool isFadingOut() const { return m_fadeStep < 0.0; }
    bool isSilent() const { return m_fade <= 0.0; }
    float gain() const { return m_gain; }
    // The equal-power factor now: sin(phase * pi / 2).
    double fadeFactor() const;

    // Scales `frames` interleaved stereo frames in place; returns how many came before a fade-out
    // reached silence (all of them when none did), the rest are set to zero.
    int apply(float *stereo, int frames);

private:
    float m_gain = 1.0f;
    float m_target = 1.0f;
    float m_gainStep = 0.0f;
    int m_rampLeft = 0;
    double m_fade = 1.0;     // phase of the fade, 0 silent .. 1 full
    double m_fadeStep = 0.0; // per frame; > 0 fading in, < 0 fading out
};
