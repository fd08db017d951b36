/*
 * Keeps the source, tap, loop count and playback state in members that the getters hand back, and
 * reports changes by signals emitted directly inside the call. A source has to be set before
 * play() has an effect, while a repeated transport call or an equal loop count ends without a
 * signal.
 */
#include "pads/AudioPlayer.h"

#include "pads/AudioTap.h"

// Placeholder until the audio engine lands: keeps the state a pad reads, plays nothing.

AudioPlayer::AudioPlayer(QObject *parent)
    : QObject(parent)
{
}

AudioPlayer::~AudioPlayer() = default;

// Both fields are stored before either signal goes out, so a slot that reads source() or
// mediaStatus() finds the new values. Setting the same URL again still emits both.
void AudioPlayer::setSource(const QUrl &source)
{
    m_source = source;
    m_status = source.isEmpty() ? QMediaPlayer::NoMedia : QMediaPlayer::LoadedMedia;
    emit sourceChanged(source);
    emit mediaStatusChanged(m_status);
}

QUrl AudioPlayer::source() const
{
    return m_source;
}

void AudioPlayer::setAudioBufferOutput(AudioTap *tap)
{
    m_tap = tap;
}

AudioTap *AudioPlayer::audioBufferOutput() const
{
    return m_tap;
}

qint64 AudioPlayer::position() const
{
    return 0;
}

qint64 AudioPlayer::duration() const
{
    return 0;
}

int AudioPlayer::loops() const
{
    return m_loops;
}

void AudioPlayer::setLoops(int loops)
{
    // A slot that writes the same count back ends here instead of starting another round of
    // loopsChanged().
    if (loops == m_loops)
        return;
    m_loops = loops;
    emit loopsChanged();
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

void AudioPlayer::exchangeVoices(AudioPlayer *a, AudioPlayer *b)
{
    Q_UNUSED(a);
    Q_UNUSED(b);
}

void AudioPlayer::play()
{
    if (m_source.isEmpty() || m_state == QMediaPlayer::PlayingState)
        return;
    m_state = QMediaPlayer::PlayingState;
    emit playbackStateChanged(m_state);
}

void AudioPlayer::pause()
{
    // Only a repeat is ignored: a stopped player also becomes paused.
    if (m_state == QMediaPlayer::PausedState)
        return;
    m_state = QMediaPlayer::PausedState;
    emit playbackStateChanged(m_state);
}

void AudioPlayer::stop()
{
    if (m_state == QMediaPlayer::StoppedState)
        return;
    m_state = QMediaPlayer::StoppedState;
    emit playbackStateChanged(m_state);
}

void AudioPlayer::setPosition(qint64 position)
{
    Q_UNUSED(position);
}
