#include "audio/AudioTap.h"

// The engine emits audioBufferReceived on the GUI thread; the tap itself only carries the signal.
AudioTap::AudioTap(QObject *parent)
    : QObject(parent)
{
}
