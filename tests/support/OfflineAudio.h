#pragma once

#include <QStringList>

class AudioEngine;

namespace kvdtest {

// Lets `ms` of audio pass on an offline engine, in 10 ms blocks as a device would take them, with the
// queued reports (positions, ends, tap buffers) delivered after each block.
void renderOffline(AudioEngine *engine, int ms);

// The messages of the event log file, one per line, without their time stamps ("[Info]\tStart ...").
QStringList eventLogMessages();

} // namespace kvdtest
