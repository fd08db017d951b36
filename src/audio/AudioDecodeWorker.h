#pragma once

#include <QAudioBuffer>
#include <QAudioFormat>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QMediaPlayer>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

#include "audio/AudioClip.h"
#include "audio/AudioLoudnessMeter.h"
#include "audio/AudioFileProblem.h"
#include "audio/AudioStream.h"

class AudioFrameSource;
class QTimer;

// Runs every decoding of the engine (each an AudioFrameSource) on a thread of its own, so a busy GUI never holds up the audio
// a voice is about to need. Two kinds of work:
// - a load decodes a file once from start to end: each buffer goes out for the pad's waveform, the
//   first frames (or all of a short file) are kept as the source's clip;
// - a stream decodes a file while a voice plays it and feeds the frames past the clip into the
//   voice's ring, reading ahead as far as the ring holds.
// Every result leaves through the callbacks, called on this worker's thread.
class AudioDecodeWorker : public QObject
{
    Q_OBJECT
public:
    struct Callbacks
    {
        std::function<void(quint64 id, const QAudioBuffer &buffer, qint64 durationMs)> buffer;
        std::function<void(quint64 id, qint64 durationMs)> duration;
        std::function<void(quint64 id, std::shared_ptr<const AudioClip> clip)> head;
        std::function<void(quint64 id, std::shared_ptr<const AudioClip> clip)> finished;
        std::function<void(quint64 id, QMediaPlayer::Error error, AudioFileProblem problem, const QString &text)>
            failed;
    };

    AudioDecodeWorker(const QAudioFormat &format, qint64 headFrames, qint64 wholeFrames, int timeoutMs,
                      Callbacks callbacks);
    ~AudioDecodeWorker() override;

    // All of these run on the worker's thread (queued from the engine).
    void startLoad(quint64 id, const QString &filePath);
    void cancelLoad(quint64 id);
    void startStream(std::shared_ptr<AudioStream> stream, qint64 expectedFrames);

    static constexpr int MaxConcurrentLoads = 4;

private:
    struct Load
    {
        quint64 id = 0;
        QString filePath;
        AudioFrameSource *source = nullptr;
        std::vector<float> kept;
        std::vector<float> chunk;
        qint64 frames = 0;
        qint64 durationMs = 0;
        bool headSent = false;
        QElapsedTimer sinceProgress;
        std::unique_ptr<AudioLoudnessMeter> loudness; // fed by the same pass
    };
    struct Stream
    {
        std::shared_ptr<AudioStream> stream;
        AudioFrameSource *source = nullptr;
        qint64 expectedFrames = -1;
        qint64 passDecoded = 0;   // frames of the current pass decoded so far
        qint64 skipBelow = 0;     // frames of the current pass the clip already holds
        bool decoderDone = false; // the current pass's decoder has nothing more
        bool idle = false;        // a pass ended and no further pass is wanted (yet)
        std::vector<float> pending;
        size_t pendingOffset = 0; // in floats
        std::vector<float> scratch;
        QElapsedTimer sinceProgress;
    };

    AudioFrameSource *makeSource(const QString &filePath);
    void startQueuedLoads();
    void readLoad(Load *load);
    void measureLoudness(Load *load, qint64 frames);
    void finishLoad(Load *load);
    void failLoad(Load *load, AudioFileProblem problem, const QString &text);
    void dropLoad(Load *load);
    void startPass(Stream *stream);
    void feed(Stream *stream);
    void dropStream(Stream *stream);
    void service();

    const QAudioFormat m_format;
    const qint64 m_headFrames;
    const qint64 m_wholeFrames;
    const int m_timeoutMs;
    Callbacks m_callbacks;
    QList<QPair<quint64, QString>> m_queue;
    QList<Load *> m_loads;
    QList<Stream *> m_streams;
    QTimer *m_timer = nullptr;
};
