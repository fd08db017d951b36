#include "audio/AudioTap.h"

// The engine emits the tap's signals on the GUI thread; the tap itself only carries them.
AudioTap::AudioTap(QObject *parent)
    : QObject(parent)
{
}
