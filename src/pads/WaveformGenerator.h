#pragma once

#include <QList>
#include <QObject>
#include <QString>

class QAudioDecoder;

// Builds the 220-slice peak outline of an audio file that a pad draws behind its name.
class WaveformGenerator : public QObject
{
    Q_OBJECT
public:
    static constexpr int SliceCount = 220;

    explicit WaveformGenerator(QObject *parent = nullptr);

    void buildWaveform(const QString &filePath);

signals:
    void waveformReady(const QString &filePath, const QList<float> &waveform);
    void waveformError(const QString &filePath, const QString &error);

public slots:
    void processBuffer();
    void decodingFinished();
    void decodingError();

private:
    QAudioDecoder *m_decoder = nullptr;
    QString m_filePath;
    QList<float> m_peaks;
};
