/*
 * Sets the file path and start frames, constant from then on, and sizes the ring.
 */
#include "audio/AudioStream.h"

AudioStream::AudioStream(const QString &p_filePath, qint64 p_startFrame, qint64 p_loopStartFrame,
                         int capacityFrames)
    : filePath(p_filePath)
    , startFrame(p_startFrame)
    , loopStartFrame(p_loopStartFrame)
    , ring(capacityFrames)
{
}
