#include "audio/AudioMixer.h"

#include <QElapsedTimer>
#include <QThread>

#include <algorithm>
#include <cstring>
#include <limits>

namespace {
constexpr int ScratchFrames = 4096;
constexpr qint64 Unbounded = std::numeric_limits<qint64>::max();
}

AudioMixer::AudioMixer(int sampleRate)
    : m_sampleRate(sampleRate)
    , m_meterFrames(std::max(1, sampleRate / 100))
    , m_scratch(size_t(ScratchFrames) * 2)
{
    m_in.reserve(256);
    m_work.reserve(256);
    m_events.reserve(256);
    m_released.reserve(256);
    m_outEvents.reserve(256);
    m_outReleased.reserve(256);
    m_live.reserve(256);
}

AudioMixer::~AudioMixer() = default;

void AudioMixer::post(Command command)
{
    std::lock_guard<std::mutex> lock(m_inMutex);
    m_in.push_back(std::move(command));
}

bool AudioMixer::takeEvents(std::vector<Event> &events, std::vector<std::shared_ptr<const void>> &released)
{
    std::lock_guard<std::mutex> lock(m_outMutex);
    if (m_outEvents.empty() && m_outReleased.empty())
        return false;
    events.insert(events.end(), m_outEvents.begin(), m_outEvents.end());
    m_outEvents.clear();
    for (auto &object : m_outReleased)
        released.push_back(std::move(object));
    m_outReleased.clear();
    return true;
}

bool AudioMixer::publishEvents()
{
    if (m_events.empty() && m_released.empty())
        return false;
    std::unique_lock<std::mutex> lock(m_outMutex, std::try_to_lock);
    if (!lock.owns_lock())
        return false; // the GUI is collecting right now: hand them over after the next block
    m_outEvents.insert(m_outEvents.end(), m_events.begin(), m_events.end());
    m_events.clear();
    for (auto &object : m_released)
        m_outReleased.push_back(std::move(object));
    m_released.clear();
    return true;
}

void AudioMixer::takeCommands()
{
    {
        std::unique_lock<std::mutex> lock(m_inMutex, std::try_to_lock);
        if (!lock.owns_lock())
            return; // posted a moment ago: applied at the next block
        if (m_in.empty())
            return;
        m_work.swap(m_in);
    }
    for (Command &command : m_work)
        apply(command);
    m_work.clear();
}

void AudioMixer::release(std::shared_ptr<const void> object)
{
    // Memory is given back on the GUI thread, never here.
    if (object)
        m_released.push_back(std::move(object));
}

void AudioMixer::list(AudioVoice *voice)
{
    if (voice->listed)
        return;
    voice->listed = true;
    m_live.push_back(voice);
    m_liveCount.store(int(m_live.size()), std::memory_order_relaxed);
}

void AudioMixer::unlist(AudioVoice *voice)
{
    if (!voice->listed)
        return;
    voice->listed = false;
    auto it = std::find(m_live.begin(), m_live.end(), voice);
    if (it != m_live.end()) {
        *it = m_live.back();
        m_live.pop_back();
    }
    m_liveCount.store(int(m_live.size()), std::memory_order_relaxed);
}

void AudioMixer::apply(Command &c)
{
    AudioVoice *v = c.voice;
    switch (c.type) {
    case Command::Play:
        release(std::move(v->clip));
        release(std::move(v->stream));
        if (v->tap != c.tap)
            release(std::move(v->tap));
        v->clip = std::move(c.clip);
        v->stream = std::move(c.stream);
        v->tap = std::move(c.tap);
        setLevels(*v, std::move(c.levels));
        v->pos = c.position;
        v->firstHeard = c.position;
        v->streamPos = v->stream ? v->stream->startFrame : 0;
        v->loops = c.loops;
        v->passes = 0;
        v->played = 0;
        v->heardPlayed = 0;
        v->playing = true;
        v->gen = c.gen;
        v->heardFrame.store(v->pos, std::memory_order_relaxed);
        list(v);
        break;
    case Command::Resume:
        if (v->clip)
            v->playing = true;
        v->gen = c.gen;
        break;
    case Command::Pause:
        v->playing = false;
        v->gen = c.gen;
        v->heardPlayed = v->played; // the output plays out what it holds
        v->heardFrame.store(v->pos, std::memory_order_relaxed);
        break;
    case Command::Stop:
        v->playing = false;
        release(std::move(v->clip));
        release(std::move(v->stream));
        release(std::move(v->tap));
        setLevels(*v, nullptr);
        v->pos = 0;
        v->gen = c.gen;
        v->heardFrame.store(0, std::memory_order_relaxed);
        unlist(v);
        break;
    case Command::Seek:
        if (!v->clip)
            break;
        release(std::move(v->stream));
        v->stream = std::move(c.stream);
        v->pos = c.position;
        v->firstHeard = c.position;
        v->streamPos = v->stream ? v->stream->startFrame : 0;
        v->played = 0;
        v->heardPlayed = 0;
        v->gen = c.gen;
        v->heardFrame.store(v->pos, std::memory_order_relaxed);
        break;
    case Command::SetLoops:
        v->loops = c.loops;
        break;
    case Command::SetClip:
        if (!v->clip)
            break; // stopped meanwhile
        release(std::move(v->clip));
        v->clip = std::move(c.clip);
        if (v->clip->isComplete())
            release(std::move(v->stream));
        break;
    case Command::Exchange: {
        AudioVoice *w = c.other;
        std::swap(v->clip, w->clip);
        std::swap(v->stream, w->stream);
        std::swap(v->pos, w->pos);
        std::swap(v->streamPos, w->streamPos);
        std::swap(v->firstHeard, w->firstHeard);
        std::swap(v->loops, w->loops);
        std::swap(v->passes, w->passes);
        std::swap(v->playing, w->playing);
        std::swap(v->played, w->played);
        std::swap(v->heardPlayed, w->heardPlayed);
        v->gen = c.gen;
        w->gen = c.otherGen;
        // Each voice feeds its own player's tap, also one that had never played before.
        if (c.tap && v->tap != c.tap) {
            release(std::move(v->tap));
            v->tap = std::move(c.tap);
        }
        if (c.otherTap && w->tap != c.otherTap) {
            release(std::move(w->tap));
            w->tap = std::move(c.otherTap);
        }
        if (c.levels && v->levels != c.levels)
            setLevels(*v, std::move(c.levels));
        if (c.otherLevels && w->levels != c.otherLevels)
            setLevels(*w, std::move(c.otherLevels));
        for (AudioVoice *x : {v, w}) {
            x->heardFrame.store(x->pos, std::memory_order_relaxed);
            if (x->clip)
                list(x);
            else
                unlist(x);
        }
        w->ackGen.store(w->gen, std::memory_order_release);
        break;
    }
    case Command::Remove:
        unlist(v);
        release(std::move(v->clip));
        release(std::move(v->stream));
        release(std::move(v->tap));
        setLevels(*v, nullptr);
        m_events.push_back({Event::Removed, v, 0});
        return; // the GUI deletes the voice once it sees the event
    }
    v->ackGen.store(v->gen, std::memory_order_release);
}

qint64 AudioMixer::totalFrames(const AudioVoice &v) const
{
    if (v.clip && v.clip->totalFrames >= 0)
        return v.clip->totalFrames;
    if (v.stream) {
        const qint64 pass = v.stream->passFrames.load(std::memory_order_acquire);
        if (pass >= 0)
            return pass;
    }
    return -1;
}

bool AudioMixer::waitForStream(AudioVoice &v, int needed)
{
    // Offline only: the test drives time, so the decoder is allowed to catch up.
    QElapsedTimer clock;
    clock.start();
    AudioStream &s = *v.stream;
    while (clock.elapsed() < 10000) {
        const int readable = s.ring.readable();
        if (readable >= needed || s.failed.load(std::memory_order_acquire))
            return true;
        const qint64 total = totalFrames(v);
        if (total >= 0 && v.streamPos + readable >= total)
            return true;
        QThread::msleep(1);
    }
    return false;
}

void AudioMixer::setLevels(AudioVoice &v, std::shared_ptr<AudioLevelRing> levels)
{
    if (v.levels != levels) {
        release(std::move(v.levels));
        v.levels = std::move(levels);
    }
    v.levelSum.clear(); // a new run, or another player's meter: its first block starts here
}

void AudioMixer::meter(AudioVoice &v, const float *samples, int frames)
{
    // Blocks of a fixed length whatever the output's block size, so the meter's ballistics do not
    // depend on the device.
    while (frames > 0) {
        const int take = std::min(frames, m_meterFrames - v.levelSum.frames());
        v.levelSum.add(samples, take, 2);
        samples += size_t(take) * 2;
        frames -= take;
        if (v.levelSum.frames() >= m_meterFrames)
            flushMeter(v);
    }
}

void AudioMixer::flushMeter(AudioVoice &v)
{
    BufferLevels levels;
    if (v.levels && v.levelSum.result(&levels))
        v.levels->write(levels); // a reader that fell behind loses this block only
    v.levelSum.clear();
}

int AudioMixer::renderVoice(AudioVoice &v, int frames, bool &ended)
{
    float *dst = m_scratch.data();
    ended = false;
    int i = 0;
    while (i < frames) {
        const AudioClip &clip = *v.clip;
        const qint64 clipFrames = clip.frames();
        qint64 total = totalFrames(v);
        if (total >= 0 && v.pos >= total) {
            if (total > 0 && (v.loops < 0 || v.passes + 1 < v.loops)) {
                v.pos = 0;
                ++v.passes;
                continue;
            }
            ended = true;
            break;
        }
        if (v.pos < clipFrames) {
            const qint64 limit = total >= 0 ? total - v.pos : Unbounded;
            const int take = int(std::min<qint64>({qint64(frames - i), clipFrames - v.pos, limit}));
            std::memcpy(dst + size_t(i) * 2, clip.samples.constData() + v.pos * 2, size_t(take) * 2 * sizeof(float));
            i += take;
            v.pos += take;
            v.played += take;
            continue;
        }
        AudioStream *s = v.stream.get();
        if (!s) {
            ended = true; // nothing beyond the clip can come
            break;
        }
        if (v.streamPos < v.pos) {
            // The stream starts earlier than the voice (a seek inside the stream's first frames).
            const int skipped = s->ring.skip(int(std::min<qint64>(v.pos - v.streamPos, 1 << 30)));
            v.streamPos += skipped;
            if (v.streamPos < v.pos) {
                if (m_offline && waitForStream(v, int(v.pos - v.streamPos)))
                    continue;
                break;
            }
        }
        if (m_offline) {
            const qint64 limit = total >= 0 ? total - v.pos : Unbounded;
            waitForStream(v, int(std::min<qint64>(frames - i, limit)));
        }
        const int readable = s->ring.readable();
        total = totalFrames(v); // read after the ring: a pass ends before the next one is queued
        const qint64 limit = total >= 0 ? total - v.pos : Unbounded;
        const int take = int(std::min<qint64>({qint64(frames - i), qint64(readable), limit}));
        if (take <= 0) {
            if (total >= 0 && v.pos >= total)
                continue;
            if (s->failed.load(std::memory_order_acquire)) {
                ended = true;
                break;
            }
            // The decoder has not caught up: the voice holds where it is, silent, until it has.
            m_starved.fetch_add(frames - i, std::memory_order_relaxed);
            break;
        }
        s->ring.read(dst + size_t(i) * 2, take);
        i += take;
        v.pos += take;
        v.played += take;
        v.streamPos += take;
        if (total >= 0 && v.streamPos >= total)
            v.streamPos = s->loopStartFrame;
    }
    const int produced = i;
    if (i < frames)
        std::memset(dst + size_t(i) * 2, 0, size_t(frames - i) * 2 * sizeof(float));
    return ended ? produced : frames;
}

void AudioMixer::render(float *out, int frames, qint64 latencyFrames)
{
    takeCommands();
    std::memset(out, 0, size_t(frames) * 2 * sizeof(float));
    int done = 0;
    while (done < frames) {
        const int n = std::min(frames - done, ScratchFrames);
        float *block = out + size_t(done) * 2;
        for (size_t k = 0; k < m_live.size();) {
            AudioVoice *v = m_live[k];
            if (!v->playing || !v->clip) {
                ++k;
                continue;
            }
            bool ended = false;
            const int produced = renderVoice(*v, n, ended);
            const float *src = m_scratch.data();
            for (int j = 0; j < produced * 2; ++j)
                block[j] += src[j];
            if (v->tap && produced > 0)
                v->tap->write(src, produced); // a stalled meter reader only loses meter data
            if (v->levels && produced > 0)
                meter(*v, src, produced);
            if (ended) {
                v->playing = false;
                const qint64 total = totalFrames(*v);
                v->heardFrame.store(total >= 0 ? total : v->pos, std::memory_order_relaxed);
                m_events.push_back({Event::Ended, v, v->gen});
                release(std::move(v->clip));
                release(std::move(v->stream));
                release(std::move(v->tap));
                flushMeter(*v);
                setLevels(*v, nullptr);
                unlist(v);
                continue; // m_live[k] now holds another voice
            }
            // What is heard lags what was mixed by what the output holds; its fill level jitters from
            // block to block, so the heard count only ever moves on.
            v->heardPlayed = std::max(v->heardPlayed, std::max<qint64>(0, v->played - latencyFrames));
            qint64 heard = v->firstHeard + v->heardPlayed;
            const qint64 total = totalFrames(*v);
            if (total > 0 && heard >= total)
                heard = (heard - total) % total; // later passes start at 0
            v->heardFrame.store(heard, std::memory_order_relaxed);
            ++k;
        }
        done += n;
    }
}
