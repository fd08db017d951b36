#pragma once

#include <memory>
#include <vector>

#include "audio/AudioFrameConverter.h"
#include "audio/AudioFrameSource.h"

class PcmFileReader;

// A file read by libsndfile (WAV, AIFF and other plain-sample containers, and FLAC, Ogg Vorbis, Opus
// and MP3, which it decodes itself), converted to the mixer's format. Reading is synchronous, so it goes in slices: after a second or so of frames per turn of the
// event loop it waits for the next turn, and the thread's other decodes and streams get theirs.
class PcmFrameSource : public AudioFrameSource
{
    Q_OBJECT
public:
    PcmFrameSource(const QString &filePath, int mixRate, std::unique_ptr<PcmFileReader> reader,
                   QObject *parent = nullptr);
    ~PcmFrameSource() override;

    void start() override;
    qint64 read(std::vector<float> &out, qint64 maxFrames) override;

private:
    void nextTurn();

    std::unique_ptr<PcmFileReader> m_reader;
    AudioFrameConverter m_converter;
    std::vector<float> m_input;   // the file's frames, its own channels
    qint64 m_turnBudget = 0;      // input frames still to read in this turn
    qint64 m_framesRead = 0;      // input frames read from the file so far
    bool m_turnPosted = false;
    bool m_readerDone = false;
    bool m_started = false;
};
