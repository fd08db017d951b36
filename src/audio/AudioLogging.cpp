/*
 * Defines the single category object that the engine's log lines use.
 */
#include "audio/AudioLogging.h"

Q_LOGGING_CATEGORY(lcAudio, "kavadeck.audio")
