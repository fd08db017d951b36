#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

class AudioMixer;
class AudioOutput;
class QThread;

// One more output of the engine beside the program: a mixer of its own on a stream of its own, on a
// thread of its own, so what it plays never reaches the program's mix (the pre-listen output).
// Offline it has the mixer alone.
class AudioBus
{
public:
    AudioBus(int sampleRate, bool offline, const QString &threadName, std::function<void()> eventsWaiting);
    ~AudioBus();
    AudioBus(const AudioBus &) = delete;
    AudioBus &operator=(const AudioBus &) = delete;

    AudioMixer *mixer() const { return m_mixer.get(); }
    AudioOutput *output() const { return m_output; } // null offline

private:
    std::unique_ptr<AudioMixer> m_mixer;
    AudioOutput *m_output = nullptr;
    QThread *m_thread = nullptr;
};
