/*
 * Mixes voices into interleaved stereo on the thread that calls render(), steered by commands from
 * another thread. post() queues commands, which the next render() applies before it mixes; events
 * and objects to be freed collect on the mixing side until publishEvents() hands them to
 * takeEvents(). The mixing side only tries the locks, so it never waits for the other thread. Each
 * block, a sounding voice is rendered into one shared scratch buffer, shaped by its envelope,
 * added to the output and metered, and the sum then passes the output gain and the limiter.
 */
#include "audio/AudioMixer.h"

#include <QElapsedTimer>
#include <QThread>

#include <algorithm>
#include <cstring>
#include <limits>

namespace {
// The scratch buffer holds this many frames, so render() cuts longer requests up: 10000 frames are
// mixed as 4096, 4096 and 1808.
constexpr int ScratchFrames = 4096;
constexpr qint64 Unbounded = std::numeric_limits<qint64>::max();
constexpr int GainRampMs = 10; // a gain changed while a voice sounds moves over this long, without a click
}

// A metering block is a hundredth of a second, 480 frames at 48000 Hz, and at least one frame,
// without which meter() would never advance.
AudioMixer::AudioMixer(int sampleRate)
    : m_sampleRate(sampleRate)
    , m_meterFrames(std::max(1, sampleRate / 100))
    , m_scratch(size_t(ScratchFrames) * 2)
    , m_limiter(sampleRate)
{
    // Reserved up front so that ordinary traffic does not allocate while mixing; clear() and
    // swap() keep the capacity in use.
    m_finished.reserve(256);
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
    // Set while the lock is held, as takeCommands() clears it under the same lock, so a command
    // cannot be queued with its flag wiped out.
    m_posted.store(true, std::memory_order_release);
}

// Appends to both vectors. The objects moved into `released` are let go when the caller drops
// them, which is what keeps their destruction off the mixing thread.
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

// True only when something was handed over. After a missed lock both lists stay as they are and
// later events queue behind them, so the order is kept.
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
    if (!m_posted.load(std::memory_order_acquire))
        return; // nothing posted: no lock to try at every block
    {
        std::unique_lock<std::mutex> lock(m_inMutex, std::try_to_lock);
        if (!lock.owns_lock())
            return; // posted a moment ago: applied at the next block
        if (m_in.empty())
            return;
        // m_work was emptied after its last use, so the swap leaves m_in empty and holds the lock
        // only briefly; the commands themselves run outside it.
        m_work.swap(m_in);
        m_posted.store(false, std::memory_order_release);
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
    // The last voice fills the gap, which changes the order of the list. That is why voices ending
    // during a block wait in m_finished instead of being unlisted while render() walks m_live.
    if (it != m_live.end()) {
        *it = m_live.back();
        m_live.pop_back();
    }
    m_liveCount.store(int(m_live.size()), std::memory_order_relaxed);
}

// Cuts the voice's links in both directions, so no leader keeps a pointer to a voice that is
// stopped, reused or about to be deleted. Searching the live voices is enough, because Play links
// a follower only to a listed leader.
void AudioMixer::unlinkChains(AudioVoice *voice)
{
    voice->follower = nullptr;
    for (AudioVoice *leader : m_live) {
        if (leader->follower == voice)
            leader->follower = nullptr;
    }
}

void AudioMixer::apply(Command &c)
{
    AudioVoice *v = c.voice;
    const int rampFrames = m_sampleRate * GainRampMs / 1000;
    // Handled before the switch because it concerns the whole output and touches no voice.
    if (c.type == Command::SetOutputGain) {
        m_outputLevel.setGain(c.gain, rampFrames);
        return;
    }
    switch (c.type) {
    case Command::SetOutputGain:
        break;
    case Command::SetGain:
        // A voice that is not playing takes the gain at once, since there is no sound in which a
        // jump could click.
        v->envelope.setGain(c.gain, v->playing ? rampFrames : 0);
        break;
    case Command::FadeOut:
        if (!v->playing || v->armed)
            break;
        v->follower = nullptr; // a step faded out by hand starts no next one
        v->envelope.startFadeOut(c.fadeFrames);
        break;
    case Command::Play:
        unlinkChains(v);
        // The old objects are moved out before the new ones are assigned; plain assignment could
        // drop the last reference here and free memory while mixing.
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
        // The stream may begin before the requested position; renderVoice() skips the difference.
        v->streamPos = v->stream ? v->stream->startFrame : 0;
        v->loops = c.loops;
        v->passes = 0;
        v->played = 0;
        v->heardPlayed = 0;
        v->playing = true;
        v->gen = c.gen;
        v->envelope.reset(c.gain, c.fadeFrames);
        v->trimStart = c.trimStart;
        v->trimEnd = c.trimEnd;
        v->delay = 0;
        v->armed = false;
        v->heardFrame.store(v->pos, std::memory_order_relaxed);
        if (c.armed) {
            AudioVoice *leader = c.other;
            // Waiting makes sense only behind a leader that will still reach its end by itself.
            // When it has ended, is paused or is fading out, the voice starts right away.
            if (leader && leader->listed && leader->playing && !leader->envelope.isFadingOut()) {
                v->armed = true;
                leader->follower = v;
                leader->followOffset = c.offset;
            } else {
                m_events.push_back({Event::Started, v, v->gen}); // the step before is over: at once
            }
        }
        list(v);
        break;
    case Command::Resume:
        // A voice that ended while the command was under way has no clip left and stays stopped,
        // but its new generation is still acknowledged.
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
        unlinkChains(v);
        v->armed = false;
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
        // Without a clip nothing is moved and the generation stays as it was.
        if (!v->clip)
            break;
        release(std::move(v->stream));
        v->stream = std::move(c.stream);
        v->pos = c.position;
        v->firstHeard = c.position;
        v->streamPos = v->stream ? v->stream->startFrame : 0;
        // The heard position is firstHeard plus the frames played since, so both counts restart
        // with the new position. The pass count stays, so a seek grants no extra loops.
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
        // The position carries over, so the new clip must hold the same frames at the same
        // indices. Once it is complete, nothing has to come from the stream any more.
        if (v->clip->isComplete())
            release(std::move(v->stream));
        break;
    // What belongs to the sound changes places, while the generation, tap and level ring belong to
    // the player and are set from the command instead.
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
        std::swap(v->envelope, w->envelope);
        std::swap(v->trimStart, w->trimStart);
        std::swap(v->trimEnd, w->trimEnd);
        std::swap(v->armed, w->armed);
        std::swap(v->delay, w->delay);
        // A playlist's hand-over does not survive its sounds changing places.
        unlinkChains(v);
        unlinkChains(w);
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
        // Either voice may have gained or lost its clip in the swap, so its place in the live list
        // is decided anew.
        for (AudioVoice *x : {v, w}) {
            x->heardFrame.store(x->pos, std::memory_order_relaxed);
            if (x->clip)
                list(x);
            else
                unlist(x);
        }
        // The common store after the switch covers only the first voice.
        w->ackGen.store(w->gen, std::memory_order_release);
        break;
    }
    case Command::Remove:
        unlinkChains(v);
        unlist(v);
        release(std::move(v->clip));
        release(std::move(v->stream));
        release(std::move(v->tap));
        setLevels(*v, nullptr);
        // Pushed once no live entry and no leader refers to the voice any more.
        m_events.push_back({Event::Removed, v, 0});
        return; // the GUI deletes the voice once it sees the event
    }
    // Stored last with release order, so a thread that acquires the new generation also sees the
    // heardFrame this command set.
    v->ackGen.store(v->gen, std::memory_order_release);
}

// The length of one whole pass, or -1 while unknown. An incomplete clip may not know it, in which
// case the stream does once its decoder has reached the end.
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

// Where a pass ends after trimming: with 1000 frames in total, a trimEnd of 800 gives 800 and one
// of 1200 gives 1000. A trimEnd of 0 or less means no trim.
qint64 AudioMixer::endFrame(const AudioVoice &v) const
{
    const qint64 total = totalFrames(v);
    if (v.trimEnd <= 0)
        return total;
    return total >= 0 ? std::min(total, v.trimEnd) : v.trimEnd;
}

// True does not promise `needed` frames: it also means that the stream failed or that the rest of
// the pass is already in the ring. False comes only after ten seconds.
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
        // With 480-frame metering blocks and 512 frames coming in, one record is written after 480
        // and the other 32 open the next block.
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

// Fills the scratch buffer from the clip and, beyond it, from the stream. Each run stops at the
// nearest boundary, such as the end of the block, clip or pass or the crossfade point, and the
// next turn decides what happens there. Unfilled frames are zeroed. A starved voice still reports
// the full count as produced, so mixVoice() does not take the silence for its end.
AudioMixer::Rendered AudioMixer::renderVoice(AudioVoice &v, int frames)
{
    float *dst = m_scratch.data();
    Rendered r;
    int i = 0;
    while (i < frames) {
        const AudioClip &clip = *v.clip;
        const qint64 clipFrames = clip.frames();
        qint64 total = endFrame(v);
        if (total >= 0 && v.pos >= total) {
            // `passes` counts completed passes: with loops at 3 the voice wraps after the first
            // and second and ends after the third. A negative count loops without end, and an
            // empty range ends at once instead of spinning here.
            if (total > 0 && (v.loops < 0 || v.passes + 1 < v.loops)) {
                v.pos = v.trimStart < total ? v.trimStart : 0;
                ++v.passes;
                continue;
            }
            r.ended = true;
            break;
        }
        // A crossfade into the follower begins that many frames before the last pass ends.
        qint64 stopAt = total;
        if (v.follower && v.followOffset < 0 && r.triggerAt < 0 && total >= 0 && v.loops >= 0
            && v.passes + 1 >= v.loops) {
            // With an end at 48000 and an offset of -4800 the run stops at 43200, and the next
            // turn records the trigger with 4800 frames left. A voice already past that point
            // triggers at once with a shorter overlap.
            const qint64 trigger = total + v.followOffset;
            if (v.pos >= trigger) {
                r.triggerAt = i;
                r.triggerLeft = total - v.pos;
            } else {
                stopAt = trigger;
            }
        }
        if (v.pos < clipFrames) {
            const qint64 limit = stopAt >= 0 ? stopAt - v.pos : Unbounded;
            const int take = int(std::min<qint64>({qint64(frames - i), clipFrames - v.pos, limit}));
            std::memcpy(dst + size_t(i) * 2, clip.samples.constData() + v.pos * 2, size_t(take) * 2 * sizeof(float));
            i += take;
            v.pos += take;
            v.played += take;
            continue;
        }
        AudioStream *s = v.stream.get();
        if (!s) {
            r.ended = true; // nothing beyond the clip can come
            break;
        }
        if (v.streamPos < v.pos) {
            // The stream starts earlier than the voice (a seek inside the stream's first frames).
            const int skipped = s->ring.skip(int(std::min<qint64>(v.pos - v.streamPos, 1 << 30)));
            v.streamPos += skipped;
            // Online, the rest of the block stays silent and the skipping goes on in the next one.
            if (v.streamPos < v.pos) {
                if (m_offline && waitForStream(v, int(v.pos - v.streamPos)))
                    continue;
                break;
            }
        }
        if (m_offline) {
            const qint64 limit = stopAt >= 0 ? stopAt - v.pos : Unbounded;
            waitForStream(v, int(std::min<qint64>(frames - i, limit)));
        }
        const int readable = s->ring.readable();
        total = endFrame(v); // read after the ring: a pass ends before the next one is queued
        if (stopAt != Unbounded && stopAt < total)
            total = stopAt;
        const qint64 limit = total >= 0 ? total - v.pos : Unbounded;
        const int take = int(std::min<qint64>({qint64(frames - i), qint64(readable), limit}));
        if (take <= 0) {
            // Nothing was taken because a boundary was reached, so the top of the loop handles the
            // wrap, the end or the trigger.
            if (total >= 0 && v.pos >= total)
                continue;
            // Checked only when nothing could be read, so frames decoded before the failure are
            // still played.
            if (s->failed.load(std::memory_order_acquire)) {
                r.ended = true;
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
        const qint64 passEnd = endFrame(v);
        // The ring goes on with the next pass, whose first frame is loopStartFrame, so the
        // stream's position wraps apart from the voice's own.
        if (passEnd >= 0 && v.streamPos >= passEnd)
            v.streamPos = s->loopStartFrame;
    }
    if (i < frames)
        std::memset(dst + size_t(i) * 2, 0, size_t(frames - i) * 2 * sizeof(float));
    r.produced = r.ended ? i : frames;
    // A follower without overlap is triggered by the very frame at which this voice ends;
    // startFollower() adds the gap.
    if (r.ended && v.follower && v.followOffset >= 0) {
        r.triggerAt = i;
        r.triggerLeft = 0;
    }
    return r;
}

void AudioMixer::finish(AudioVoice &v)
{
    v.playing = false;
    // Taken before the clip and stream are released, since the length comes from them.
    const qint64 total = endFrame(v);
    v.heardFrame.store(total >= 0 && !v.envelope.isSilent() ? total : v.pos, std::memory_order_relaxed);
    m_events.push_back({Event::Ended, &v, v.gen});
    release(std::move(v.clip));
    release(std::move(v.stream));
    release(std::move(v.tap));
    // Must come before the ring is let go, so that the last, shorter metering block still reaches
    // the meter.
    flushMeter(v);
    setLevels(v, nullptr);
    v.follower = nullptr;
    m_finished.push_back(&v);
}

void AudioMixer::startFollower(AudioVoice &v, float *block, int n, int at, qint64 overlap, qint64 latencyFrames)
{
    AudioVoice *next = v.follower;
    const qint64 offset = v.followOffset;
    // Cleared first so that the hand-over happens once, even when the follower turns out to have
    // been stopped meanwhile.
    v.follower = nullptr;
    if (!next || !next->armed || !next->playing || !next->clip)
        return;
    next->armed = false;
    if (offset < 0) {
        // The fade-in lasts as long as the leader's fade-out, so both finish together.
        next->envelope.startFadeIn(int(overlap));
        next->delay = at;
    } else {
        // The delay counts from the start of this block: an end at frame 100 and a gap of 1000
        // give 1100. With 512-frame blocks 588 remain after this one, then 76, and the voice
        // enters at frame 76 of the third.
        next->delay = at + offset;
    }
    m_events.push_back({Event::Started, next, next->gen});
    mixVoice(*next, block, n, latencyFrames); // its first frames belong to this very block
}

void AudioMixer::mixVoice(AudioVoice &v, float *block, int n, qint64 latencyFrames)
{
    // The block number keeps a follower from being mixed twice when its leader starts it before
    // its own turn in the list. An armed voice returns before it is stamped, so it can still be
    // started later in the same block.
    if (v.block == m_block || !v.playing || !v.clip || v.armed)
        return;
    v.block = m_block;
    int offset = 0;
    if (v.delay > 0) {
        if (v.delay >= n) {
            v.delay -= n;
            return;
        }
        offset = int(v.delay);
        v.delay = 0;
    }
    const Rendered r = renderVoice(v, n - offset);
    float *src = m_scratch.data();
    int audible = 0;
    const bool crossfade = r.triggerAt >= 0 && v.follower && v.followOffset < 0;
    if (crossfade) {
        audible = v.envelope.apply(src, r.triggerAt);
        // When fewer frames came back, an earlier fade-out has already reached silence before the
        // trigger, and no new fade may start from there.
        if (audible == r.triggerAt) {
            v.envelope.startFadeOut(int(std::min<qint64>(r.triggerLeft, 1 << 30)));
            audible += v.envelope.apply(src + size_t(r.triggerAt) * 2, r.produced - r.triggerAt);
        }
    } else {
        audible = v.envelope.apply(src, r.produced);
    }
    const bool ended = r.ended || audible < r.produced; // a fade-out reached silence
    float *dst = block + size_t(offset) * 2;
    for (int j = 0; j < audible * 2; ++j)
        dst[j] += src[j];
    if (v.tap && audible > 0)
        v.tap->write(src, audible); // a stalled meter reader only loses meter data
    if (v.levels && audible > 0)
        meter(v, src, audible);
    // Only now, because the follower renders into the same scratch buffer and would overwrite
    // samples not yet mixed or metered; and before finish(), which clears the link.
    if (r.triggerAt >= 0 && v.follower)
        startFollower(v, block, n, offset + r.triggerAt, r.triggerLeft, latencyFrames);
    if (ended) {
        finish(v);
        return;
    }
    // What is heard lags what was mixed by what the output holds; its fill level jitters from
    // block to block, so the heard count only ever moves on.
    v.heardPlayed = std::max(v.heardPlayed, std::max<qint64>(0, v.played - latencyFrames));
    qint64 heard = v.firstHeard + v.heardPlayed;
    const qint64 total = endFrame(v);
    if (total > 0 && heard >= total) {
        const qint64 start = v.trimStart < total ? v.trimStart : 0; // later passes start there
        // With trimStart 1000 and an end at 5000, a count of 5200 becomes 1000 + 200 % 4000 =
        // 1200.
        heard = start + (heard - total) % (total - start);
    }
    v.heardFrame.store(heard, std::memory_order_relaxed);
}

void AudioMixer::render(float *out, int frames, qint64 latencyFrames)
{
    takeCommands();
    // Voices add to the output, so it has to start from silence.
    std::memset(out, 0, size_t(frames) * 2 * sizeof(float));
    int done = 0;
    while (done < frames) {
        const int n = std::min(frames - done, ScratchFrames);
        float *block = out + size_t(done) * 2;
        ++m_block;
        // A voice that ends stays listed until the block is mixed: a follower it starts may sit
        // anywhere in the list.
        for (size_t k = 0; k < m_live.size(); ++k)
            mixVoice(*m_live[k], block, n, latencyFrames);
        for (AudioVoice *v : m_finished)
            unlist(v);
        m_finished.clear();
        // The gain comes before the limiter, so a raised output level is still held to the
        // threshold.
        m_outputLevel.apply(block, n);
        m_limiter.process(block, n);
        done += n;
    }
    // Armed voices waiting for their leader count too, as they are marked playing and hold a clip.
    m_sounding = 0;
    for (const AudioVoice *v : m_live)
        m_sounding += v->playing && v->clip ? 1 : 0;
}
