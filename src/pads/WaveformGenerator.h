#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include "audio/WaveformAccumulator.h"

class QAudioBuffer;
class QAudioDecoder;
class QTimer;

// Builds the 220-slice peak outline of an audio file that a pad draws behind its name. It decodes the
// file itself (buildWaveform), or follows a decoding pass made elsewhere (followDecode and the slots
// below): a pad's player decodes its file once at load, computes the outline on its decoding thread and
// hands over the result (takeWaveform); a pass may also be given buffer by buffer (addDecodedBuffer).
// A decode of the generator's own that goes silent for decodeTimeout() ms ends in waveformError, because
// some decoding backends never report a missing or non-audio file; a followed pass has no such watch
// here: it may wait its turn for a decoder for long, and the decoder that makes it watches its progress.
class WaveformGenerator : public QObject
{
    Q_OBJECT
public:
    static constexpr int SliceCount = 220;
    static constexpr int DefaultDecodeTimeoutMs = 10000;

    explicit WaveformGenerator(QObject *parent = nullptr);

    void buildWaveform(const QString &filePath);
    // Starts a waveform for `filePath` whose buffers arrive through addDecodedBuffer; stops a decode
    // of the generator's own that was running.
    void followDecode(const QString &filePath);

    // Two pads exchanged their players' loads: each generator takes over the other's followed pass.
    // A generator decoding on its own is left as it is.
    static void exchangeFollowedDecodes(WaveformGenerator *a, WaveformGenerator *b);

    QString filePath() const { return m_filePath; }
    bool isBusy() const;

    int decodeTimeout() const { return m_timeoutMs; }
    void setDecodeTimeout(int ms);

signals:
    void waveformReady(const QString &filePath, const QList<float> &waveform);
    void waveformError(const QString &filePath, const QString &error);

public slots:
    void processBuffer();
    void decodingFinished();
    void decodingError();

    // A decoding pass made elsewhere, for the file named in followDecode.
    void takeWaveform(const QList<float> &waveform);
    void addDecodedBuffer(const QAudioBuffer &buffer, qint64 totalDurationMs);
    void finishDecode();
    void failDecode(const QString &error);

private:
    void ensureDecoder();
    void start(const QString &filePath);
    void finish();
    void emitReady(const QList<float> &waveform);
    void fail(const QString &error);
    void decodeTimedOut();

    QAudioDecoder *m_decoder = nullptr; // made on the first decode of the generator's own
    QString m_filePath;
    WaveformAccumulator m_peaks; // the slices of the pass under way
    QTimer *m_watchdog = nullptr;
    int m_timeoutMs = DefaultDecodeTimeoutMs;
    bool m_following = false; // a pass made elsewhere is being followed
};
