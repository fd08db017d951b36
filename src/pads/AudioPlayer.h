#pragma once

#include <QAudioBuffer>
#include <QMediaPlayer>
#include <QObject>
#include <QUrl>

class AudioTap;

// Stands in for QMediaPlayer: one pad's player, sounding through the process-wide AudioEngine (one
// mixer on one output stream). Same names, same enums, same signals as the part of QMediaPlayer that a
// pad uses; every signal reaches the GUI thread queued.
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

    QMediaPlayer::PlaybackState playbackState() const;
    QMediaPlayer::MediaStatus mediaStatus() const;
    QMediaPlayer::Error error() const;
    QString errorString() const;

    // Exchanges the voices of two players without a gap: sources, decoded audio, positions, playing or
    // paused state and loop counts move across; each player then reports its new state.
    static void exchangeVoices(AudioPlayer *a, AudioPlayer *b);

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

    // The one decoding pass made when a source is loaded: every decoded buffer, in order, with the
    // decoder's total duration (ms, 0 or less while unknown); then its end or its failure. The pad's
    // waveform is built from this pass, so a file is decoded once at load.
    void sourceBufferDecoded(const QAudioBuffer &buffer, qint64 totalDurationMs);
    void sourceDecodeFinished();
    void sourceDecodeFailed(const QString &errorString);

private:
    // Filled in by the audio engine.
    QUrl m_source;
    AudioTap *m_tap = nullptr;
    int m_loops = 1;
    QMediaPlayer::PlaybackState m_state = QMediaPlayer::StoppedState;
    QMediaPlayer::MediaStatus m_status = QMediaPlayer::NoMedia;
    QMediaPlayer::Error m_error = QMediaPlayer::NoError;
    QString m_errorString;
};
