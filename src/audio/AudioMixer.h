#pragma once

#include <QtGlobal>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "audio/AudioEnvelope.h"
#include "audio/AudioLimiter.h"
#include "audio/AudioVoice.h"

// Mixes every live voice into one interleaved stereo float block at a time. The GUI thread posts
// commands; whoever renders (the output thread, or a test in offline mode) applies them at the start
// of a block. The renderer never waits: commands and events pass through short try-locked hand-overs,
// and a hand-over that is busy is simply taken at the next block.
class AudioMixer
{
public:
    struct Command
    {
        enum Type { Play, Resume, Pause, Stop, Seek, SetLoops, SetClip, Exchange, Remove, SetGain, FadeOut,
                    SetOutputGain };
        Type type = Play;
        AudioVoice *voice = nullptr;
        AudioVoice *other = nullptr; // Exchange
        quint32 gen = 0;
        quint32 otherGen = 0;
        std::shared_ptr<const AudioClip> clip;
        std::shared_ptr<AudioStream> stream;
        std::shared_ptr<AudioRing> tap;
        std::shared_ptr<AudioRing> otherTap; // Exchange: the other voice's tap
        std::shared_ptr<AudioLevelRing> levels;
        std::shared_ptr<AudioLevelRing> otherLevels; // Exchange: the other voice's meter
        qint64 position = 0;
        int loops = 1;
        float gain = 1.0f;   // Play, SetGain, SetOutputGain: linear
        int fadeFrames = 0;  // Play: fade-in; FadeOut: its length
        qint64 trimStart = 0; // Play
        qint64 trimEnd = 0;   // Play, 0 for the file's end
        bool armed = false;   // Play: wait for `other` to reach its end, then start `offset` frames from it
        qint64 offset = 0;    // Play when armed: < 0 overlap (crossfade), >= 0 gap
    };

    struct Event
    {
        enum Type { Ended, Removed, Started }; // Started: an armed voice began to sound
        Type type = Ended;
        AudioVoice *voice = nullptr;
        quint32 gen = 0;
    };

    explicit AudioMixer(int sampleRate);
    ~AudioMixer();

    int sampleRate() const { return m_sampleRate; }
    // A voice's levels are measured over blocks of this many frames (10 ms).
    int meterFrames() const { return m_meterFrames; }

    // GUI thread.
    void post(Command command);
    // Events and objects the mixer let go of since the last call; false when there were none.
    bool takeEvents(std::vector<Event> &events, std::vector<std::shared_ptr<const void>> &released);

    // Rendering thread: `frames` frames of the mix into `out`. `latencyFrames` is how much audio is
    // queued ahead of this block at the output, so each voice can tell which of its frames is heard.
    // In offline mode a voice that needs streamed audio waits for its decoder instead of falling
    // silent, so offline renders are exact.
    void render(float *out, int frames, qint64 latencyFrames);
    void setOffline(bool offline) { m_offline = offline; }
    // Rendering thread, after render: hands events over; true when some are waiting for the GUI.
    bool publishEvents();

    // Rendering thread: voices that were mixed in the last render (0: it mixed silence), and whether
    // commands or events are still to be taken or handed over.
    int soundingVoices() const { return m_sounding; }
    bool hasPendingWork() const
    {
        return m_posted.load(std::memory_order_acquire) || !m_events.empty() || !m_released.empty();
    }

    int liveVoices() const { return m_liveCount.load(std::memory_order_relaxed); }
    qint64 starvedFrames() const { return m_starved.load(std::memory_order_relaxed); }

private:
    void takeCommands();
    void apply(Command &command);
    void list(AudioVoice *voice);
    void unlist(AudioVoice *voice);
    void release(std::shared_ptr<const void> object);
    void unlinkChains(AudioVoice *voice);
    struct Rendered
    {
        int produced = 0;       // frames before the voice ended (all of them when it did not)
        bool ended = false;
        int triggerAt = -1;     // frame where its follower starts, -1 for none in this block
        qint64 triggerLeft = 0; // frames of the voice left at that point (the crossfade's length)
    };
    // Renders one voice into m_scratch, its level and fades not yet applied.
    Rendered renderVoice(AudioVoice &voice, int frames);
    // Renders one voice with its level into `block` (n frames), taps it, starts its follower.
    void mixVoice(AudioVoice &voice, float *block, int n, qint64 latencyFrames);
    void startFollower(AudioVoice &voice, float *block, int n, int at, qint64 overlap, qint64 latencyFrames);
    void finish(AudioVoice &voice);
    qint64 totalFrames(const AudioVoice &voice) const;
    qint64 endFrame(const AudioVoice &voice) const; // where a pass ends: the trim's end or the file's
    bool waitForStream(AudioVoice &voice, int needed);
    void meter(AudioVoice &voice, const float *samples, int frames);
    void flushMeter(AudioVoice &voice);
    void setLevels(AudioVoice &voice, std::shared_ptr<AudioLevelRing> levels);

    const int m_sampleRate;
    const int m_meterFrames;
    bool m_offline = false;

    std::mutex m_inMutex;
    std::vector<Command> m_in;   // guarded by m_inMutex
    std::vector<Command> m_work; // rendering thread
    std::atomic<bool> m_posted{false}; // m_in holds commands

    std::mutex m_outMutex;
    std::vector<Event> m_outEvents;                  // guarded by m_outMutex
    std::vector<std::shared_ptr<const void>> m_outReleased; // guarded by m_outMutex
    std::vector<Event> m_events;                     // rendering thread
    std::vector<std::shared_ptr<const void>> m_released;    // rendering thread

    std::vector<AudioVoice *> m_live;
    std::vector<AudioVoice *> m_finished; // ended in the block being mixed, unlisted after it
    std::vector<float> m_scratch;
    quint64 m_block = 0;
    int m_sounding = 0;
    AudioEnvelope m_outputLevel;
    AudioLimiter m_limiter;
    std::atomic<int> m_liveCount{0};
    std::atomic<qint64> m_starved{0};
};
