/*
 * Owns a mixer and, unless offline, an output that lives on its own time-critical thread; offline,
 * m_output stays null and no thread exists.
 */
#include "audio/AudioBus.h"

#include <QThread>

#include "audio/AudioMixer.h"
#include "audio/AudioOutput.h"

AudioBus::AudioBus(int sampleRate, bool offline, const QString &threadName, std::function<void()> eventsWaiting)
    : m_mixer(std::make_unique<AudioMixer>(sampleRate))
{
    m_mixer->setOffline(offline);
    if (offline)
        return;
    m_output = new AudioOutput(m_mixer.get(), std::move(eventsWaiting));
    m_thread = new QThread;
    m_thread->setObjectName(threadName);
    // Moved before the thread starts, so that start runs on that thread.
    m_output->moveToThread(m_thread);
    QObject::connect(m_thread, &QThread::started, m_output, &AudioOutput::start);
    m_thread->start(QThread::TimeCriticalPriority);
}

AudioBus::~AudioBus()
{
    if (m_output) {
        AudioOutput *output = m_output;
        // The output is shut down and deleted on its own thread while this one waits. The mixer it
        // was given, a member, outlives it, and the event loop must still be running, so quit
        // comes after.
        QMetaObject::invokeMethod(output, [output] {
            output->shutdown();
            delete output;
        }, Qt::BlockingQueuedConnection);
        m_thread->quit();
        m_thread->wait();
        delete m_thread;
    }
}
