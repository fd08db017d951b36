#include "pads/WaveformGenerator.h"

#include <QAudioDecoder>

// Placeholder until the pads land.

WaveformGenerator::WaveformGenerator(QObject *parent)
    : QObject(parent)
    , m_decoder(new QAudioDecoder(this))
{
}

void WaveformGenerator::buildWaveform(const QString &filePath)
{
    m_filePath = filePath;
}

void WaveformGenerator::processBuffer()
{
}

void WaveformGenerator::decodingFinished()
{
}

void WaveformGenerator::decodingError()
{
}
