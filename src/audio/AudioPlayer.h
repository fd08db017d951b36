#pragma once

#include <QAudioBuffer>
#include <QMediaPlayer>
#include <QObject>
#include <QUrl>

#include <memory>

#include "audio/AudioAnalysis.h"
#include "audio/AudioFileIdentity.h"
#include "audio/AudioLoudness.h"
#include "audio/AudioFileProblem.h"

class AudioEngine;
class AudioLevelRing;
class AudioRing;
class AudioStream;
class AudioTap;
struct AudioClip;
struct AudioVoice;

// Stands in for QMediaPlayer: one pad's player, sounding through the process-wide AudioEngine (one
// mixer on one output stream). Same names, same enums, same signals as the part of QMediaPlayer that a
// pad uses. A call reports the state it changes before it returns, as QMediaPlayer does; what the
// engine's own threads find out (loaded, ended, positions, errors, tap buffers) reaches the GUI thread
// queued. Unlike QMediaPlayer, setting the same source again loads it again (the file may have changed).
class AudioPlayer : public QObject
{
    Q_OBJECT
public:
    explicit AudioPlayer(QObject *parent = nullptr);
    ~AudioPlayer() override;

    void setSource(const QUrl &source);
    QUrl source() const;

    // Like QMediaPlayer::setAudioBufferOutput: the tap receives this player's samples as they go out.
    void setAudioBufferOutput(AudioTap *tap);
    AudioTap *audioBufferOutput() const;

    qint64 position() const; // ms of what is being heard
    qint64 duration() const; // ms, 0 until known
    int loops() const;
    void setLoops(int loops); // QMediaPlayer::Infinite or a count (QMediaPlayer::Once)

    // Level and fades, in the mixer. The gain (dB) moves smoothly when changed while sounding; the
    // fade-in applies from the next start.
    void setGainDb(double gainDb);
    double gainDb() const;
    // Loudness normalisation, in dB on top of the gain (0 for none); moves as smoothly as the gain.
    void setNormalizationDb(double db);
    double normalizationDb() const;
    void setFadeInMs(int ms);
    int fadeInMs() const;
    // Fades out over `ms` and then stops as stop() does; still PlayingState meanwhile. A second call,
    // or one with no time, or one for a player that does not sound, stops at once.
    void fadeOut(int ms);
    bool isFading() const;
    // The part of the file that plays (ms; end 0 = the file's end), from the next start on; loops wrap
    // to its start. Positions stay those of the file.
    void setTrim(qint64 startMs, qint64 endMs);
    qint64 trimStartMs() const { return m_trimStartMs; }
    qint64 trimEndMs() const { return m_trimEndMs; }

    // Readies this (stopped, loaded) player to start sample-exactly when `leader` reaches its end:
    // `offsetMs` after it, or, when negative, that many ms before it with the two crossfading (equal
    // power). Reports startedFromQueue() and PlayingState once it sounds; stop() takes it back.
    // False when it cannot be done now (nothing loaded here, the leader not sounding).
    bool queueAfter(AudioPlayer *leader, qint64 offsetMs);
    bool isQueued() const;

    QMediaPlayer::PlaybackState playbackState() const;
    QMediaPlayer::MediaStatus mediaStatus() const;
    QMediaPlayer::Error error() const;
    QString errorString() const;
    // The source's loudness: measured in its load pass when the engine asks for that (a normalisation
    // target is on), otherwise by a later pass of its own (loudnessMeasured()); not measured until then.
    AudioLoudness loudness() const;
    // Why the last load gave no sound (None while loading or once loaded).
    AudioFileProblem fileProblem() const;
    // The file on disk is no longer the one loaded (changed, replaced or gone). play() then loads it
    // again and sounds once its start is decoded, so a start in memory never meets another file's rest.
    bool sourceChangedOnDisk() const;

    // What the load pass found (waveform, length); incomplete until it has found it.
    const AudioAnalysis &analysis() const { return m_analysis; }

    // The order of need of this player's load against the others waiting: higher first, then first come.
    // May change while the load waits. A player whose decoded start is not wanted waits as one never
    // shown (0): a pass that only brings its start would be let go of at once. One pressed before its
    // start is decoded goes first.
    void setLoadPriority(int priority);
    int loadPriority() const { return m_loadPriority; }

    // Whether the decoded start of the file is to be kept in memory (the pad is on a board shown now or
    // lately). Unwanted, it is let go once the player is at rest; wanted again, or played meanwhile, it
    // is decoded again: with the file's figures in the decode cache, only the start itself, some tens
    // of ms. A play() before it is back starts the moment it is (isStartPending meanwhile).
    void setHeadWanted(bool wanted);
    bool isHeadWanted() const { return m_headWanted; }
    bool hasDecodedStart() const { return bool(m_clip); }
    // What the decoded start takes in memory, or would once decoded.
    qint64 decodedStartBytes() const;
    // play() came before the start of the file was decoded: it sounds the moment it is.
    bool isStartPending() const { return m_pendingPlay; }

    // Exchanges the voices of two players without a gap: sources, decoded audio, positions, playing or
    // paused state and loop counts move across; each player then reports its new state.
    static void exchangeVoices(AudioPlayer *a, AudioPlayer *b);

    // Plays on the engine's pre-listen output instead of the program (takes effect stopped: a
    // sounding player stops first). Pre-listen players never exchange voices with program ones.
    void setPrelisten(bool prelisten);
    bool isPrelisten() const { return m_prelisten; }
    // Takes over another player's source as far as it is decoded, without loading it again: the
    // decoded start is shared, the rest is streamed. False (and nothing changed) while the other has
    // nothing decoded yet.
    bool shareSource(const AudioPlayer &other);

public slots:
    void play();
    void pause();
    void stop();
    void setPosition(qint64 position);

signals:
    void sourceChanged(const QUrl &media);
    void durationChanged(qint64 duration);
    void positionChanged(qint64 position);
    void playbackStateChanged(QMediaPlayer::PlaybackState newState);
    void mediaStatusChanged(QMediaPlayer::MediaStatus status);
    void errorOccurred(QMediaPlayer::Error error, const QString &errorString);
    void loopsChanged();
    void startPendingChanged(bool pending);
    void fadingChanged(bool fading);
    void startedFromQueue();
    // The sound ended before the end of its file because the rest could not be read: the file was
    // cut, rewritten or replaced while it played, or it could no longer be decoded. The player is then
    // stopped (no EndOfMedia); `reason` is a short text for the log.
    void playbackInterrupted(const QString &reason);

    // The one decoding pass made when a source is loaded: the file's waveform once it is known (computed
    // on the decoding thread, or taken from the decode cache), then the pass's end or its failure.
    void sourceWaveformReady(const QList<float> &waveform);
    void sourceDecodeFinished();
    // The source's loudness is known: with the finished load, or from a pass of its own after it. Told
    // only at rest (stopped, nothing pending; else once it is), so that a gain derived from it never
    // changes under a pad that sounds.
    void loudnessMeasured();
    void sourceDecodeFailed(const QString &errorString);

private:
    friend class AudioEngine;

    // Called by the engine on the GUI thread.
    void onLoadAnalysed(const AudioAnalysis &analysis);
    void onLoadDuration(qint64 durationMs);
    void onLoadHead(const std::shared_ptr<const AudioClip> &clip);
    void onLoadFinished(const std::shared_ptr<const AudioClip> &clip);
    void onLoadFailed(QMediaPlayer::Error error, AudioFileProblem problem, const QString &errorString);
    void onLoudnessMeasured(const AudioLoudness &loudness);
    bool isAtRest() const;
    void tellLoudness();
    void onVoiceEnded(quint32 gen);
    void onVoiceStarted(quint32 gen);
    bool refresh(); // positions and tap buffers; false once there is nothing more to deliver
    void detachFromEngine();

    void startVoice(qint64 fromFrame, AudioPlayer *leader = nullptr, qint64 offsetFrames = 0);
    float linearGain() const;
    void postGain();
    qint64 trimStartFrame() const;
    qint64 trimEndFrame() const; // 0 for the file's end
    void setFading(bool fading);
    std::shared_ptr<AudioStream> streamFrom(qint64 frame);
    void dropStream();
    void releaseVoice();
    void prepareTap();
    void deliverLevels(bool all);
    void clipReady();
    void setPendingPlay(bool pending);
    void dropHeadIfUnwanted();
    void reloadHead();
    int queuePriority() const { return m_pendingPlay ? PressedPriority : m_headWanted ? m_loadPriority : 0; }
    static constexpr int PressedPriority = 1 << 24; // above any board's place in the order of need
    void setState(QMediaPlayer::PlaybackState state);
    void setStatus(QMediaPlayer::MediaStatus status);
    void setDurationMs(qint64 durationMs);
    void reportPosition(qint64 positionMs, bool force);
    qint64 framesToMs(qint64 frames) const;
    qint64 msToFrames(qint64 ms) const;
    bool hasLivePosition() const;

    AudioEngine *m_engine = nullptr;
    AudioVoice *m_voice = nullptr;
    QUrl m_source;
    QString m_filePath;
    AudioFileIdentity m_loadedIdentity; // the file as it was when its load began
    AudioTap *m_tap = nullptr;
    quint64 m_loadId = 0;
    quint64 m_measureId = 0;     // a loudness pass after the load, still to come
    bool m_loudnessHeld = false; // it came while the player sounded: told once at rest
    int m_loadPriority = 0;
    bool m_headWanted = true;
    bool m_headDropped = false; // the decoded start was let go; a load brings it back
    AudioAnalysis m_analysis;
    std::shared_ptr<const AudioClip> m_clip;
    std::shared_ptr<AudioStream> m_stream;
    std::shared_ptr<AudioRing> m_tapRing;
    std::shared_ptr<AudioLevelRing> m_levelRing;
    quint32 m_gen = 0;
    bool m_voiceLive = false;   // the mixer holds this player's voice (playing or paused)
    bool m_pendingPlay = false; // play() came before the clip: start once it is decoded
    qint64 m_startFrame = 0;    // where the next start begins while the voice is not live
    qint64 m_durationMs = 0;
    qint64 m_positionMs = 0;
    qint64 m_reportedMs = 0;
    qint64 m_tapFrame = 0;      // start of the next tap buffer, in frames of this player's voice
    int m_loops = 1;
    double m_gainDb = 0.0;
    double m_normalizationDb = 0.0;
    bool m_prelisten = false;
    int m_fadeInMs = 0;
    bool m_fading = false;
    bool m_queued = false;
    qint64 m_trimStartMs = 0;
    qint64 m_trimEndMs = 0;
    QMediaPlayer::PlaybackState m_state = QMediaPlayer::StoppedState;
    QMediaPlayer::MediaStatus m_status = QMediaPlayer::NoMedia;
    QMediaPlayer::Error m_error = QMediaPlayer::NoError;
    QString m_errorString;
    AudioFileProblem m_problem = AudioFileProblem::None;
};
