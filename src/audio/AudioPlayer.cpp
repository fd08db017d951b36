/*
 * Plays one sound file at a time through a voice in the shared engine, with play, pause and status
 * calls in the style of QMediaPlayer. A load requested from the engine brings back a decoded clip;
 * starting posts a command with that clip and, if it is incomplete, a stream that reads on from
 * its end. The mixer's answers come back through the on... methods and through polling in refresh.
 * Commands that start, move, pause, resume or stop the voice raise m_gen, and started or ended
 * reports carrying another number are ignored. Signals can run slots that call back in, so some
 * methods check their state again afterwards.
 */
#include "audio/AudioPlayer.h"

#include <QFileInfo>

#include <algorithm>
#include <cmath>

#include "audio/AudioClip.h"
#include "audio/AudioEngine.h"
#include "audio/AudioLevelRing.h"
#include "audio/AudioRing.h"
#include "audio/AudioStream.h"
#include "audio/AudioTap.h"
#include "audio/AudioVoice.h"

namespace {
// Playing forward, a position is announced once it has moved this far since the last report.
constexpr qint64 ReportEveryMs = 50;
constexpr int LevelBlocksPerReport = 3; // 30 ms of levels: a meter hears about 33 times a second
// At 10 ms a block, room for 640 ms of levels between two reads.
constexpr int LevelRingBlocks = 64;
}

AudioPlayer::AudioPlayer(QObject *parent)
    : QObject(parent)
    , m_engine(AudioEngine::instance())
{
    // The voice is registered once and kept for the player's whole life; starts and stops are
    // commands to it, and m_voiceLive tells whether it is in use.
    m_voice = m_engine->addVoice(this);
}

AudioPlayer::~AudioPlayer()
{
    // After detachFromEngine there is no voice or load left to hand back.
    if (!m_engine)
        return;
    // Work still under way names this player as its receiver, so the stream, load and measurement
    // are called off before the voice is removed.
    dropStream();
    if (m_loadId)
        m_engine->cancelLoad(m_loadId);
    if (m_measureId)
        m_engine->cancelMeasure(m_measureId);
    m_engine->removeVoice(m_voice);
}

// Forgets everything that belongs to the engine without calling it. Afterwards the methods that
// need the engine return early or skip that part, and the destructor leaves the voice alone.
void AudioPlayer::detachFromEngine()
{
    m_engine = nullptr;
    m_voice = nullptr;
    m_voiceLive = false;
    m_loadId = 0;
    m_measureId = 0;
}

// Rounds down: at 48000 Hz, 47 frames give 0 ms and 48 give 1. Without an engine a rate of 48000
// stands in, so the division stays defined.
qint64 AudioPlayer::framesToMs(qint64 frames) const
{
    const int rate = m_engine ? m_engine->sampleRate() : 48000;
    return frames * 1000 / rate;
}

qint64 AudioPlayer::msToFrames(qint64 ms) const
{
    const int rate = m_engine ? m_engine->sampleRate() : 48000;
    return ms * rate / 1000;
}

// True once the mixer has acknowledged the newest command that raised m_gen. Until then heardFrame
// may still belong to the place before a seek or restart, so position() answers from m_positionMs
// instead.
bool AudioPlayer::hasLivePosition() const
{
    return m_voiceLive && m_voice && m_voice->ackGen.load(std::memory_order_acquire) == m_gen;
}

// ---- source ------------------------------------------------------------------------------------------

void AudioPlayer::setSource(const QUrl &source)
{
    // Unlike QMediaPlayer, the same URL again is loaded again: the file may have changed on disk.
    if (m_state != QMediaPlayer::StoppedState || m_voiceLive) {
        // The voice and the pending start go first, so that the player counts as at rest when
        // setState announces the stop.
        releaseVoice();
        setPendingPlay(false);
        setState(QMediaPlayer::StoppedState);
    }
    if (m_engine && m_loadId)
        m_engine->cancelLoad(m_loadId);
    m_loadId = 0;
    if (m_engine && m_measureId)
        m_engine->cancelMeasure(m_measureId);
    m_measureId = 0;
    // A loudness announcement still held back concerned the old file and must not be made for the
    // new one.
    m_loudnessHeld = false;
    m_clip.reset();
    m_headDropped = false;
    m_analysis = AudioAnalysis();
    dropStream();
    m_error = QMediaPlayer::NoError;
    m_errorString.clear();
    m_problem = AudioFileProblem::None;
    m_source = source;
    m_filePath.clear();
    emit sourceChanged(source);
    m_startFrame = 0;
    m_positionMs = 0;
    reportPosition(0, true);
    setDurationMs(0);
    if (source.isEmpty()) {
        setStatus(QMediaPlayer::NoMedia);
        return;
    }
    setStatus(QMediaPlayer::LoadingMedia);
    QString path;
    if (source.isLocalFile())
        path = source.toLocalFile();
    else if (source.scheme().isEmpty())
        path = source.path();
    if (!path.isEmpty())
        m_filePath = QFileInfo(path).absoluteFilePath();
    // Taken before the load starts, so a file that changes while it is being decoded also differs
    // from this later, in sourceChangedOnDisk.
    m_loadedIdentity = AudioFileIdentity::of(m_filePath);
    if (m_engine)
        m_loadId = m_engine->startLoad(this, m_filePath); // an empty path fails there, queued like any error
}

QUrl AudioPlayer::source() const
{
    return m_source;
}

void AudioPlayer::setAudioBufferOutput(AudioTap *tap)
{
    // Takes effect at the next start.
    m_tap = tap;
}

AudioTap *AudioPlayer::audioBufferOutput() const
{
    return m_tap;
}

// ---- state -------------------------------------------------------------------------------------------

qint64 AudioPlayer::position() const
{
    if (hasLivePosition())
        return framesToMs(m_voice->heardFrame.load(std::memory_order_relaxed));
    return m_positionMs;
}

qint64 AudioPlayer::duration() const
{
    return m_durationMs;
}

int AudioPlayer::loops() const
{
    return m_loops;
}

void AudioPlayer::setLoops(int loops)
{
    // QMediaPlayer::Infinite is -1, so 0 and anything below -1 are no valid counts and become a
    // single pass.
    if (loops == 0 || loops < QMediaPlayer::Infinite)
        loops = QMediaPlayer::Once;
    if (loops == m_loops)
        return;
    m_loops = loops;
    // The stream reads ahead of what is heard, so it has to learn by itself whether to go round
    // again; the command below tells the mixer.
    if (m_stream)
        m_stream->looping.store(loops != QMediaPlayer::Once, std::memory_order_release);
    if (m_voiceLive && m_engine) {
        AudioMixer::Command command;
        command.type = AudioMixer::Command::SetLoops;
        command.voice = m_voice;
        command.loops = loops;
        m_engine->post(std::move(command));
    }
    emit loopsChanged();
}

void AudioPlayer::setGainDb(double gainDb)
{
    // A NaN or infinite gain would reach each sample through linearGain, so it is refused here,
    // and likewise in setNormalizationDb.
    if (!std::isfinite(gainDb) || gainDb == m_gainDb)
        return;
    m_gainDb = gainDb;
    postGain();
}

void AudioPlayer::setNormalizationDb(double db)
{
    if (!std::isfinite(db) || db == m_normalizationDb)
        return;
    m_normalizationDb = db;
    postGain();
}

double AudioPlayer::normalizationDb() const
{
    return m_normalizationDb;
}

// With no live voice nothing is sent: startVoice works out the gain afresh for its Play command.
void AudioPlayer::postGain()
{
    if (m_voiceLive && m_engine) {
        AudioMixer::Command command;
        command.type = AudioMixer::Command::SetGain;
        command.voice = m_voice;
        command.gain = linearGain();
        m_engine->post(std::move(command));
    }
}

double AudioPlayer::gainDb() const
{
    return m_gainDb;
}

// Gain and normalization add up in decibels before conversion to a factor: -4 dB and -2 dB make -6
// dB, and 10^(-6/20) is about 0.5.
float AudioPlayer::linearGain() const
{
    return float(std::pow(10.0, (m_gainDb + m_normalizationDb) / 20.0));
}

void AudioPlayer::setFadeInMs(int ms)
{
    m_fadeInMs = std::max(ms, 0);
}

int AudioPlayer::fadeInMs() const
{
    return m_fadeInMs;
}

void AudioPlayer::setFading(bool fading)
{
    if (fading == m_fading)
        return;
    m_fading = fading;
    emit fadingChanged(fading);
}

// The state stays Playing while the sound fades. When the mixer reports the end, onVoiceEnded sees
// m_fading and turns it into a stop. A second call during a fade, a length of zero or less, or a
// sound that is not playing stops at once.
void AudioPlayer::fadeOut(int ms)
{
    if (m_fading || ms <= 0 || m_queued || !m_engine || !m_voiceLive || m_state != QMediaPlayer::PlayingState) {
        stop();
        return;
    }
    AudioMixer::Command command;
    command.type = AudioMixer::Command::FadeOut;
    command.voice = m_voice;
    // An int of milliseconds can make more frames than an int holds, so the count is capped at
    // 2^30, over six hours at 48000 Hz.
    command.fadeFrames = int(std::min<qint64>(msToFrames(ms), 1 << 30));
    m_engine->post(std::move(command));
    setFading(true);
}

bool AudioPlayer::isFading() const
{
    return m_fading;
}

void AudioPlayer::setTrim(qint64 startMs, qint64 endMs)
{
    // An end of 0 means no end trim, and an end at or before the start becomes that: 2000 and 1500
    // play from 2 s to the end of the file. Nothing is posted here, so a Play already sent keeps
    // the trim it carried.
    m_trimStartMs = std::max<qint64>(startMs, 0);
    m_trimEndMs = endMs > m_trimStartMs ? endMs : 0;
}

qint64 AudioPlayer::trimStartFrame() const
{
    return msToFrames(m_trimStartMs);
}

qint64 AudioPlayer::trimEndFrame() const
{
    return m_trimEndMs > 0 ? msToFrames(m_trimEndMs) : 0;
}

// Arms this player's voice to start relative to the leader's, in the mixer. The clip must already
// be there, since an armed start does not wait for a load, and the leader must be sounding and not
// fading. Until onVoiceStarted the player is queued with a live voice, yet its state is still
// Stopped.
bool AudioPlayer::queueAfter(AudioPlayer *leader, qint64 offsetMs)
{
    if (!m_engine || !leader || leader == this || leader->m_engine != m_engine || !m_clip || m_queued
        || m_voiceLive || m_state != QMediaPlayer::StoppedState || m_status == QMediaPlayer::InvalidMedia)
        return false;
    if (!leader->m_voiceLive || leader->m_state != QMediaPlayer::PlayingState || leader->m_fading)
        return false;
    m_queued = true;
    startVoice(trimStartFrame(), leader, msToFrames(offsetMs));
    return true;
}

bool AudioPlayer::isQueued() const
{
    return m_queued;
}

QMediaPlayer::PlaybackState AudioPlayer::playbackState() const
{
    return m_state;
}

QMediaPlayer::MediaStatus AudioPlayer::mediaStatus() const
{
    return m_status;
}

QMediaPlayer::Error AudioPlayer::error() const
{
    return m_error;
}

QString AudioPlayer::errorString() const
{
    return m_errorString;
}

AudioLoudness AudioPlayer::loudness() const
{
    // What the load pass found stays with the player when its decoded start is let go.
    if (m_analysis.loudness.measured)
        return m_analysis.loudness;
    return m_clip ? m_clip->loudness : AudioLoudness();
}

AudioFileProblem AudioPlayer::fileProblem() const
{
    return m_problem;
}

bool AudioPlayer::sourceChangedOnDisk() const
{
    return !m_filePath.isEmpty() && AudioFileIdentity::of(m_filePath) != m_loadedIdentity;
}

void AudioPlayer::setState(QMediaPlayer::PlaybackState state)
{
    if (state == m_state)
        return;
    // Set before the signal, so a slot reading the state finds the new one.
    m_state = state;
    emit playbackStateChanged(state);
    // Loudness that arrived while the player was busy is announced here, once. Callers therefore
    // clear the voice and the pending start before they set Stopped, or the announcement would
    // stay held.
    if (m_loudnessHeld && isAtRest()) {
        m_loudnessHeld = false;
        emit loudnessMeasured();
    }
}

bool AudioPlayer::isAtRest() const
{
    // Stopped alone is not enough: a queued player is Stopped too, although its voice is armed.
    return m_state == QMediaPlayer::StoppedState && !m_voiceLive && !m_pendingPlay && !m_queued;
}

void AudioPlayer::onLoudnessMeasured(const AudioLoudness &loudness)
{
    m_measureId = 0;
    // A pass that found no figure leaves the earlier analysis as it was.
    if (!loudness.measured)
        return;
    m_analysis.loudness = loudness;
    tellLoudness();
}

void AudioPlayer::tellLoudness()
{
    if (isAtRest())
        emit loudnessMeasured();
    else
        m_loudnessHeld = true;
}

void AudioPlayer::setStatus(QMediaPlayer::MediaStatus status)
{
    if (status == m_status)
        return;
    m_status = status;
    emit mediaStatusChanged(status);
}

void AudioPlayer::setDurationMs(qint64 durationMs)
{
    if (durationMs == m_durationMs)
        return;
    m_durationMs = durationMs;
    emit durationChanged(durationMs);
}

// Compares with the last position announced, not the last one known. After a report at 1000 ms,
// 1049 is kept quiet, 1050 is sent, and so is 990. With force, any difference is sent, but an
// equal position still is not.
void AudioPlayer::reportPosition(qint64 positionMs, bool force)
{
    const qint64 moved = positionMs - m_reportedMs;
    // Backwards is a wrap or a seek: always worth a report.
    if ((force && moved != 0) || moved >= ReportEveryMs || moved < 0) {
        m_reportedMs = positionMs;
        emit positionChanged(positionMs);
    }
}

// ---- transport ---------------------------------------------------------------------------------------

void AudioPlayer::play()
{
    if (m_queued)
        stop(); // taken back from its hand-over: it starts now instead
    if (!m_engine || m_source.isEmpty() || m_status == QMediaPlayer::NoMedia
        || m_status == QMediaPlayer::InvalidMedia || m_state == QMediaPlayer::PlayingState)
        return;
    // After a sound has played out, a new start begins at the beginning.
    if (m_status == QMediaPlayer::EndOfMedia)
        m_startFrame = 0;
    // A live voice here is a paused one: it resumes with the clip and stream it has, without a
    // look at the file on disk.
    if (m_voiceLive) {
        AudioMixer::Command command;
        command.type = AudioMixer::Command::Resume;
        command.voice = m_voice;
        command.gen = ++m_gen;
        m_engine->post(std::move(command));
        m_engine->activate(this);
    } else if (sourceChangedOnDisk()) {
        // Loaded again first, figures and start alike: what was decoded belongs to a file that is no
        // longer there.
        setSource(QUrl(m_source));
        // Set after setSource, so that the priority of the new load is raised, not that of the one
        // it replaced.
        setPendingPlay(true);
    } else if (m_clip) {
        startVoice(m_startFrame);
    } else {
        setPendingPlay(true); // starts as soon as the start of the file is decoded
        reloadHead();
    }
    // The state turns Playing even while the start is still being decoded; m_pendingPlay tells the
    // two apart.
    setState(QMediaPlayer::PlayingState);
    if (m_clip)
        setStatus(QMediaPlayer::BufferedMedia);
}

void AudioPlayer::pause()
{
    if (!m_engine || m_source.isEmpty() || m_status == QMediaPlayer::NoMedia
        || m_status == QMediaPlayer::InvalidMedia || m_state == QMediaPlayer::PausedState)
        return;
    if (m_voiceLive) {
        // Read before m_gen is raised below: from then until the mixer acknowledges, position()
        // returns this stored value.
        m_positionMs = position();
        AudioMixer::Command command;
        command.type = AudioMixer::Command::Pause;
        command.voice = m_voice;
        command.gen = ++m_gen;
        m_engine->post(std::move(command));
    } else if (m_status == QMediaPlayer::EndOfMedia) {
        m_startFrame = 0;
        m_positionMs = 0;
        reportPosition(0, true);
        setStatus(QMediaPlayer::LoadedMedia);
    }
    setPendingPlay(false);
    setState(QMediaPlayer::PausedState);
}

void AudioPlayer::stop()
{
    // A queued player is still Stopped, so its armed voice has to be released before the early
    // return below.
    if (m_queued) {
        m_queued = false; // taken back before it sounded
        releaseVoice();
    }
    if (m_state == QMediaPlayer::StoppedState)
        return;
    releaseVoice();
    setFading(false);
    setPendingPlay(false);
    m_startFrame = 0;
    m_positionMs = 0;
    // Comes after the voice, fade and pending start are cleared, so that setState finds the player
    // at rest.
    setState(QMediaPlayer::StoppedState);
    reportPosition(0, true);
    if (m_status == QMediaPlayer::BufferedMedia || m_status == QMediaPlayer::EndOfMedia)
        setStatus(QMediaPlayer::LoadedMedia);
    dropHeadIfUnwanted();
}

void AudioPlayer::setPosition(qint64 position)
{
    if (!m_engine || m_source.isEmpty())
        return;
    // A duration of 0 means not known yet, in which case the position has no upper limit here.
    position = std::max<qint64>(position, 0);
    if (m_durationMs > 0)
        position = std::min(position, m_durationMs);
    const qint64 frame = msToFrames(position);
    if (m_voiceLive) {
        // The old stream reads on from the wrong place, so it is cancelled and, unless the clip
        // holds the whole file, replaced by one for the new position.
        dropStream();
        AudioMixer::Command command;
        command.type = AudioMixer::Command::Seek;
        command.voice = m_voice;
        command.gen = ++m_gen;
        command.position = frame;
        if (m_clip && !m_clip->isComplete())
            command.stream = streamFrom(frame);
        m_engine->post(std::move(command));
        // Samples delivered to the tap are stamped from this frame on.
        m_tapFrame = frame;
    } else {
        // With no voice, the position is kept for the next startVoice.
        m_startFrame = frame;
    }
    m_positionMs = position;
    if (m_status == QMediaPlayer::EndOfMedia)
        setStatus(QMediaPlayer::LoadedMedia);
    reportPosition(position, true);
}

void AudioPlayer::startVoice(qint64 fromFrame, AudioPlayer *leader, qint64 offsetFrames)
{
    if (!m_engine || !m_clip)
        return;
    // A start outside the part that plays begins at its start.
    const qint64 trimStart = trimStartFrame();
    const qint64 trimEnd = trimEndFrame();
    // With a trim of 2 to 5 s at 48000 Hz the part is 96000 up to but not including 240000: a
    // start at 0 or at 240000 begins at 96000, one at 120000 stays.
    if (fromFrame < trimStart || (trimEnd > 0 && fromFrame >= trimEnd))
        fromFrame = trimStart;
    dropStream();
    AudioMixer::Command command;
    command.type = AudioMixer::Command::Play;
    command.voice = m_voice;
    // The new number makes reports from earlier starts of this voice stale.
    command.gen = ++m_gen;
    command.clip = m_clip;
    if (!m_clip->isComplete())
        command.stream = streamFrom(fromFrame);
    // Must precede the two ring assignments: it creates or drops the rings that the mixer is about
    // to share.
    prepareTap();
    command.tap = m_tapRing;
    command.levels = m_levelRing;
    command.position = fromFrame;
    command.loops = m_loops;
    command.gain = linearGain();
    command.fadeFrames = int(std::min<qint64>(msToFrames(m_fadeInMs), 1 << 30));
    command.trimStart = trimStart;
    command.trimEnd = trimEnd;
    if (leader) {
        // An armed start counts its offset against the leader's voice instead of sounding at once.
        command.armed = true;
        command.other = leader->m_voice;
        command.offset = offsetFrames;
    }
    m_engine->post(std::move(command));
    m_voiceLive = true;
    m_tapFrame = fromFrame;
    m_engine->activate(this);
}

// Builds the stream that carries on where the decoded clip ends. It starts at the wanted frame or
// the clip's end, whichever is later: with a clip of 48000 frames, a start at 0 streams from 48000
// and a start at 60000 from 60000. Later passes begin behind the clip too, or at the trim start if
// that lies further on.
std::shared_ptr<AudioStream> AudioPlayer::streamFrom(qint64 frame)
{
    const qint64 clipFrames = m_clip->frames();
    const int ahead = int(qint64(m_engine->options().readAheadMs) * m_engine->sampleRate() / 1000);
    // A pass of the stream ends where the part that plays ends, and later passes begin at its start.
    const qint64 trimEnd = trimEndFrame();
    // Negative while the file's length is unknown; a trim end then decides alone where the pass
    // stops.
    qint64 passFrames = m_clip->totalFrames;
    if (trimEnd > 0)
        passFrames = passFrames >= 0 ? std::min(passFrames, trimEnd) : trimEnd;
    auto stream = std::make_shared<AudioStream>(m_clip->filePath, std::max(frame, clipFrames),
                                                std::max(clipFrames, trimStartFrame()),
                                                std::max(ahead, m_engine->sampleRate() / 10));
    stream->looping.store(m_loops != QMediaPlayer::Once);
    // Lets the stream be checked against the file that the clip was decoded from.
    stream->identity = m_loadedIdentity;
    m_engine->startStream(stream, passFrames);
    m_stream = stream;
    return stream;
}

void AudioPlayer::dropStream()
{
    if (m_stream) {
        // The stream is shared, so letting go of the pointer alone would not end its reading; the
        // flag tells whoever still holds it.
        m_stream->cancelled.store(true, std::memory_order_release);
        m_stream.reset();
    }
}

void AudioPlayer::prepareTap()
{
    // The tap's delivery may have changed since the last start: keep only the ring it needs now.
    if (m_tap && m_tap->delivery() == AudioTap::Samples) {
        if (!m_tapRing)
            m_tapRing = std::make_shared<AudioRing>(m_engine->sampleRate() / 2);
    } else {
        m_tapRing.reset();
    }
    if (m_tap && m_tap->delivery() == AudioTap::Levels) {
        if (!m_levelRing)
            m_levelRing = std::make_shared<AudioLevelRing>(LevelRingBlocks);
    } else {
        m_levelRing.reset();
    }
}

// Without `all`, fewer than three blocks wait for the next call. The blocks are taken out of the
// ring even when no tap is set, so old levels do not pile up. Needs m_levelRing to exist.
void AudioPlayer::deliverLevels(bool all)
{
    const int ready = m_levelRing->readable();
    if (ready <= 0 || (!all && ready < LevelBlocksPerReport))
        return;
    QList<BufferLevels> blocks(ready);
    const int read = m_levelRing->read(blocks.data(), ready);
    blocks.resize(read);
    if (m_tap && read > 0)
        emit m_tap->levelsReceived(blocks);
}

// Can be called repeatedly: with no live voice it drops the stream and posts nothing. The raised
// m_gen makes an end report already under way count as stale.
void AudioPlayer::releaseVoice()
{
    dropStream();
    if (!m_voiceLive || !m_engine)
        return;
    m_voiceLive = false;
    AudioMixer::Command command;
    command.type = AudioMixer::Command::Stop;
    command.voice = m_voice;
    command.gen = ++m_gen;
    m_engine->post(std::move(command));
}

// ---- what the engine reports -------------------------------------------------------------------------

void AudioPlayer::setLoadPriority(int priority)
{
    if (priority == m_loadPriority)
        return;
    m_loadPriority = priority;
    if (m_engine && m_loadId)
        m_engine->setLoadPriority(m_loadId, queuePriority());
}

void AudioPlayer::onLoadAnalysed(const AudioAnalysis &analysis)
{
    m_analysis = analysis;
    // A negative frame count means the length was not found, so the duration stays as it is.
    if (analysis.frames >= 0)
        setDurationMs(analysis.durationMs());
    emit sourceWaveformReady(analysis.waveform);
}

void AudioPlayer::onLoadDuration(qint64 durationMs)
{
    // Gives way to the clip's own frame count once that is known.
    if (!m_clip || m_clip->totalFrames < 0)
        setDurationMs(durationMs);
}

void AudioPlayer::onLoadHead(const std::shared_ptr<const AudioClip> &clip)
{
    // m_loadId stays set, for the load goes on until onLoadFinished; this first part is enough to
    // start playing.
    m_clip = clip;
    clipReady();
}

void AudioPlayer::onLoadFinished(const std::shared_ptr<const AudioClip> &clip)
{
    m_loadId = 0;
    m_clip = clip;
    m_headDropped = false;
    // Done before clipReady: a voice sounding since the head arrived needs the fuller clip handed
    // over, while one that clipReady starts gets it with its Play command.
    if (m_voiceLive && m_engine) {
        AudioMixer::Command command;
        command.type = AudioMixer::Command::SetClip;
        command.voice = m_voice;
        command.clip = clip;
        m_engine->post(std::move(command));
        // With the whole file decoded, nothing more needs reading from disk.
        if (clip->isComplete())
            dropStream();
    }
    const qint64 rate = m_engine ? m_engine->sampleRate() : 48000;
    // Rounded to the nearest millisecond: 47999 frames at 48000 Hz give 1000 ms, where plain
    // division would give 999.
    setDurationMs((clip->totalFrames * 1000 + rate / 2) / rate); // resampling may lose a frame or two
    clipReady();
    emit sourceDecodeFinished();
    if (clip->loudness.measured)
        tellLoudness();
    // Last, since clipReady may need the clip for a pending start.
    dropHeadIfUnwanted();
}

void AudioPlayer::setPendingPlay(bool pending)
{
    if (pending == m_pendingPlay)
        return;
    // Stored before queuePriority is asked, and before the signal, so both go by the new value.
    m_pendingPlay = pending;
    // Pressed before its start is decoded, it goes before every load waiting.
    if (m_engine && m_loadId)
        m_engine->setLoadPriority(m_loadId, queuePriority());
    emit startPendingChanged(pending);
}

// Acts even when the value is unchanged: exchangeVoices calls it that way to apply each player's
// wish to the clip it has just received.
void AudioPlayer::setHeadWanted(bool wanted)
{
    const bool changed = wanted != m_headWanted;
    m_headWanted = wanted;
    if (changed && m_engine && m_loadId)
        m_engine->setLoadPriority(m_loadId, queuePriority());
    if (wanted)
        reloadHead();
    else
        dropHeadIfUnwanted();
}

qint64 AudioPlayer::decodedStartBytes() const
{
    // With a clip present, the size of its samples; without one, an estimate from the options.
    if (m_clip)
        return qint64(m_clip->samples.size()) * qint64(sizeof(float));
    if (!m_engine)
        return 0;
    // What a load will keep: the start, or all of a file no longer than the whole-file limit.
    const qint64 rate = m_engine->sampleRate();
    const qint64 wholeMs = m_engine->options().wholeFileMs;
    const qint64 ms = m_durationMs > 0 && m_durationMs <= wholeMs ? m_durationMs : m_engine->options().headMs;
    // Two channels of float: 1000 ms at 48000 Hz are 48000 frames, or 384000 bytes.
    return ms * rate / 1000 * 2 * qint64(sizeof(float));
}

// Frees the decoded start only when nothing uses it or is about to: no voice, pending or queued
// start, or running load, and the state Stopped. A paused player keeps its clip.
void AudioPlayer::dropHeadIfUnwanted()
{
    if (m_headWanted || !m_clip || m_voiceLive || m_pendingPlay || m_queued || m_loadId
        || m_state != QMediaPlayer::StoppedState)
        return;
    m_clip.reset();
    // Marks the clip as let go on purpose, which is what allows reloadHead to fetch it again.
    m_headDropped = true;
}

void AudioPlayer::reloadHead()
{
    // The start of the file, decoded again (from the decode cache's figures, only the start itself).
    if (!m_headDropped || m_loadId || !m_engine || m_filePath.isEmpty())
        return;
    m_loadId = m_engine->startLoad(this, m_filePath);
}

// Runs for the head and again for the finished load. The first run clears the pending start, so
// the second does not start the voice twice.
void AudioPlayer::clipReady()
{
    if (m_status == QMediaPlayer::LoadingMedia)
        setStatus(QMediaPlayer::LoadedMedia);
    if (m_pendingPlay) {
        // The voice goes live before the pending flag falls, so the player at no point looks at
        // rest in between.
        startVoice(m_startFrame);
        setPendingPlay(false);
        setStatus(QMediaPlayer::BufferedMedia);
    }
}

void AudioPlayer::onLoadFailed(QMediaPlayer::Error error, AudioFileProblem problem, const QString &errorString)
{
    m_loadId = 0;
    releaseVoice();
    setPendingPlay(false);
    m_headDropped = false;
    m_clip.reset();
    // Error, text and problem are in place before setState, whose slots may ask for them.
    m_error = error;
    m_errorString = errorString;
    m_problem = problem;
    const QUrl failedSource = m_source;
    setState(QMediaPlayer::StoppedState);
    if (m_source != failedSource || m_loadId)
        return; // a slot gave this player another source meanwhile
    setStatus(QMediaPlayer::InvalidMedia);
    emit errorOccurred(error, errorString);
    emit sourceDecodeFailed(errorString);
}

void AudioPlayer::onVoiceStarted(quint32 gen)
{
    // An armed voice has begun to sound. If the start was taken back or replaced meanwhile, the
    // number or the queued flag no longer matches and the report is dropped.
    if (gen != m_gen || !m_queued)
        return;
    m_queued = false;
    m_engine->activate(this);
    setState(QMediaPlayer::PlayingState);
    setStatus(QMediaPlayer::BufferedMedia);
    emit startedFromQueue();
}

void AudioPlayer::onVoiceEnded(quint32 gen)
{
    if (gen != m_gen || !m_voiceLive)
        return; // a voice this player has since restarted, moved or stopped
    // Cleared first, so the stop() below finds no live voice and posts no Stop for a sound that is
    // already over.
    m_voiceLive = false;
    if (m_fading) {
        stop(); // faded out: a stop, not an end
        return;
    }
    // A stream that gave up ended the sound before the end of the file.
    const bool interrupted = m_stream && m_stream->failed.load(std::memory_order_acquire);
    const bool changed = interrupted && m_stream->changed.load(std::memory_order_acquire);
    dropStream();
    m_startFrame = 0;
    // A sound that ran out rests at its end, one that was cut short goes back to the beginning.
    m_positionMs = interrupted ? 0 : m_durationMs;
    // Remembered because the two calls below emit signals, whose slots may change this player.
    const QUrl source = m_source;
    const QMediaPlayer::MediaStatus status = m_status;
    reportPosition(m_positionMs, true);
    setState(QMediaPlayer::StoppedState);
    // Unless a slot has started, moved, repositioned or reloaded this player meanwhile.
    if (m_gen == gen && !m_voiceLive && m_state == QMediaPlayer::StoppedState && m_source == source
        && m_status == status) {
        if (!interrupted) {
            setStatus(QMediaPlayer::EndOfMedia);
        } else {
            setStatus(QMediaPlayer::LoadedMedia);
            emit playbackInterrupted(changed ? QStringLiteral("the file changed while it played")
                                             : QStringLiteral("the rest of the file could not be read"));
        }
    }
    dropHeadIfUnwanted();
}

// Polled to pass on what the mixer has left in the rings and to report progress. The rings are
// emptied before the live check, so the last samples of a sound that has ended still arrive.
// Returns whether the voice is live.
bool AudioPlayer::refresh()
{
    if (!m_engine)
        return false;
    if (m_tapRing) {
        const int frames = m_tapRing->readable();
        if (frames > 0) {
            QByteArray bytes(qsizetype(frames) * 2 * qsizetype(sizeof(float)), Qt::Uninitialized);
            m_tapRing->read(reinterpret_cast<float *>(bytes.data()), frames);
            // QAudioBuffer takes its start time in microseconds: frame 1470 at 48000 Hz becomes 30
            // ms and then 30000.
            const QAudioBuffer buffer(bytes, m_engine->format(), framesToMs(m_tapFrame) * 1000);
            m_tapFrame += frames;
            if (m_tap)
                emit m_tap->audioBufferReceived(buffer);
        }
    }
    if (m_levelRing)
        deliverLevels(!m_voiceLive);
    if (m_state == QMediaPlayer::PlayingState && hasLivePosition()) {
        m_positionMs = framesToMs(m_voice->heardFrame.load(std::memory_order_relaxed));
        reportPosition(m_positionMs, false);
    }
    return m_voiceLive;
}

// ---- exchange ----------------------------------------------------------------------------------------

void AudioPlayer::setPrelisten(bool prelisten)
{
    if (prelisten == m_prelisten || !m_engine)
        return;
    // The voice is silenced before it changes over, so no sound is carried from one setting to the
    // other.
    stop();
    releaseVoice();
    m_prelisten = prelisten;
    m_engine->setVoicePrelisten(m_voice, prelisten);
}

bool AudioPlayer::shareSource(const AudioPlayer &other)
{
    // Needs the other player's clip: the two then share the same decoded samples and no load is
    // started here.
    if (&other == this || !other.m_clip || !m_engine)
        return false;
    stop();
    if (m_loadId)
        m_engine->cancelLoad(m_loadId);
    m_loadId = 0;
    dropStream();
    m_pendingPlay = false;
    m_error = QMediaPlayer::NoError;
    m_errorString.clear();
    m_clip = other.m_clip;
    m_filePath = other.m_filePath;
    m_startFrame = 0;
    m_positionMs = 0;
    if (m_source != other.m_source) {
        m_source = other.m_source;
        emit sourceChanged(m_source);
    }
    setDurationMs(other.m_durationMs);
    setStatus(QMediaPlayer::LoadedMedia);
    return true;
}

// Swaps what two players hold while both may be sounding. The players keep their own voice
// objects, generation counters, taps, rings and wish for a decoded start; file, clip, stream,
// position, gain, trim and state change sides. Both must belong to the same engine and have the
// same prelisten setting.
void AudioPlayer::exchangeVoices(AudioPlayer *a, AudioPlayer *b)
{
    if (!a || !b || a == b || !a->m_engine || a->m_engine != b->m_engine || a->m_prelisten != b->m_prelisten)
        return;
    struct Seen
    {
        // What each player showed before the swap; announce compares with it and signals the
        // differences.
        QUrl source;
        qint64 durationMs;
        qint64 positionMs;
        int loops;
        QMediaPlayer::PlaybackState state;
        QMediaPlayer::MediaStatus status;
    };
    const Seen seenA{a->m_source, a->m_durationMs, a->position(), a->m_loops, a->m_state, a->m_status};
    const Seen seenB{b->m_source, b->m_durationMs, b->position(), b->m_loops, b->m_state, b->m_status};
    // Positions were read above, before the counters go up: from then until the mixer
    // acknowledges, position() relies on these stored values.
    a->m_positionMs = seenA.positionMs;
    b->m_positionMs = seenB.positionMs;

    // Both voices change hands inside one mixer block, so neither loses a sample.
    ++a->m_gen;
    ++b->m_gen;
    if (a->m_voiceLive || b->m_voiceLive) {
        // A sound that moves to a player that never played must reach that player's tap too.
        for (AudioPlayer *p : {a, b})
            p->prepareTap();
        AudioMixer::Command command;
        command.type = AudioMixer::Command::Exchange;
        command.voice = a->m_voice;
        command.other = b->m_voice;
        command.gen = a->m_gen;
        command.otherGen = b->m_gen;
        command.tap = a->m_tapRing;
        command.otherTap = b->m_tapRing;
        command.levels = a->m_levelRing;
        command.otherLevels = b->m_levelRing;
        a->m_engine->post(std::move(command));
    }
    std::swap(a->m_source, b->m_source);
    std::swap(a->m_filePath, b->m_filePath);
    std::swap(a->m_loadedIdentity, b->m_loadedIdentity);
    std::swap(a->m_loadId, b->m_loadId);
    std::swap(a->m_measureId, b->m_measureId);
    std::swap(a->m_loudnessHeld, b->m_loudnessHeld);
    std::swap(a->m_analysis, b->m_analysis);
    std::swap(a->m_clip, b->m_clip);
    std::swap(a->m_headDropped, b->m_headDropped);
    std::swap(a->m_stream, b->m_stream);
    std::swap(a->m_voiceLive, b->m_voiceLive);
    std::swap(a->m_pendingPlay, b->m_pendingPlay);
    std::swap(a->m_startFrame, b->m_startFrame);
    std::swap(a->m_durationMs, b->m_durationMs);
    std::swap(a->m_positionMs, b->m_positionMs);
    std::swap(a->m_tapFrame, b->m_tapFrame);
    std::swap(a->m_loops, b->m_loops);
    std::swap(a->m_gainDb, b->m_gainDb);
    std::swap(a->m_normalizationDb, b->m_normalizationDb); // it belongs to the file, which moves too
    std::swap(a->m_fadeInMs, b->m_fadeInMs);
    std::swap(a->m_fading, b->m_fading);
    std::swap(a->m_queued, b->m_queued);
    std::swap(a->m_trimStartMs, b->m_trimStartMs);
    std::swap(a->m_trimEndMs, b->m_trimEndMs);
    std::swap(a->m_state, b->m_state);
    std::swap(a->m_status, b->m_status);
    std::swap(a->m_error, b->m_error);
    std::swap(a->m_errorString, b->m_errorString);
    std::swap(a->m_problem, b->m_problem);
    // The engine still knows the loads and measurements by their old receivers, so their results
    // are redirected to the players now holding the ids.
    a->m_engine->moveLoad(a->m_loadId, a);
    b->m_engine->moveLoad(b->m_loadId, b);
    a->m_engine->moveMeasure(a->m_measureId, a);
    b->m_engine->moveMeasure(b->m_measureId, b);
    // A load's place in the order of need is that of the player now waiting for it.
    a->m_engine->setLoadPriority(a->m_loadId, a->queuePriority());
    b->m_engine->setLoadPriority(b->m_loadId, b->queuePriority());

    // Called after everything has been swapped, so a slot that looks at either player sees the
    // finished exchange.
    const auto announce = [](AudioPlayer *p, const Seen &before) {
        if (p->m_voiceLive)
            p->m_engine->activate(p);
        if (p->m_source != before.source)
            emit p->sourceChanged(p->m_source);
        if (p->m_durationMs != before.durationMs)
            emit p->durationChanged(p->m_durationMs);
        if (p->m_loops != before.loops)
            emit p->loopsChanged();
        if (p->m_state != before.state)
            emit p->playbackStateChanged(p->m_state);
        if (p->m_status != before.status)
            emit p->mediaStatusChanged(p->m_status);
        // m_reportedMs was not swapped, so this compares with what this very player last announced
        // and stays quiet if nothing differs.
        p->reportPosition(p->m_positionMs, true);
    };
    announce(a, seenA);
    announce(b, seenB);
    // Each cell keeps its own rule for the decoded start of what it now holds.
    for (AudioPlayer *p : {a, b})
        p->setHeadWanted(p->m_headWanted);
}
