#pragma once

#include <QObject>
#include <QString>

#include <vector>

#include "audio/AudioFileProblem.h"

// A source of decoded frames: one pass over one file, turned into the mixer's format (interleaved stereo
// float at the mixing rate). It lives on the decoding thread and is driven by its event loop: after
// start(), framesAvailable() says read() has something, finished() that read() has given the last
// frame, failed() that nothing more will come. How the file becomes frames is the source's business;
// when and by whom a pass runs is its owner's.
class AudioFrameSource : public QObject
{
    Q_OBJECT
public:
    // Checks the file and picks its decoder: libsndfile for WAV and AIFF (and other plain-sample
    // containers it reads), QAudioDecoder (GStreamer) for compressed formats. A problem found before
    // decoding is reported through failed() once the source is started.
    static AudioFrameSource *create(const QString &filePath, int mixRate, QObject *parent = nullptr);

    virtual void start() = 0;
    // Appends up to `maxFrames` frames to `out`; returns the frames appended, 0 when nothing is ready now.
    virtual qint64 read(std::vector<float> &out, qint64 maxFrames) = 0;

    QString filePath() const { return m_filePath; }
    qint64 durationMs() const { return m_durationMs; } // 0 until known
    bool isFinished() const { return m_finished; }
    AudioFileProblem problem() const { return m_problem; }

signals:
    void framesAvailable();
    void durationChanged(qint64 durationMs);
    void finished();
    void failed(AudioFileProblem problem, const QString &detail);

protected:
    AudioFrameSource(const QString &filePath, int mixRate, QObject *parent);

    void setDuration(qint64 durationMs);
    void finish();
    void fail(AudioFileProblem problem, const QString &detail);

    // Frames converted but not yet read: moves up to `maxFrames` of them to `out`, returns how many.
    qint64 takePending(std::vector<float> &out, qint64 maxFrames);
    bool hasPending() const { return m_pendingOffset < m_pending.size(); }
    // For frames converted straight into `out` from `from` on (in floats) while none were pending: what
    // lies beyond `maxFrames` of them becomes pending; returns the frames left in `out`.
    qint64 keepBeyond(std::vector<float> &out, size_t from, qint64 maxFrames);

    const QString m_filePath;
    const int m_mixRate;
    std::vector<float> m_pending; // interleaved stereo at the mixing rate

private:
    size_t m_pendingOffset = 0; // in floats
    qint64 m_durationMs = 0;
    bool m_finished = false;
    AudioFileProblem m_problem = AudioFileProblem::None;
};
