#include "audio/AudioEngine.h"

#include <QCoreApplication>
#include <QMediaDevices>
#include <QThread>
#include <QTimer>

#include <algorithm>

#include "audio/AudioBus.h"

#include "audio/AudioDecodeShared.h"
#include "audio/AudioDecodeWorker.h"
#include "audio/AudioOutput.h"
#include "audio/AudioPlayer.h"
#include "audio/AudioThreadSlice.h"

namespace {
AudioEngine *s_engine = nullptr;
std::atomic<bool> s_loudnessInLoadPass{false};
}

AudioEngine *AudioEngine::instance()
{
    if (!s_engine) {
        s_engine = new AudioEngine(Options{}, false);
        qAddPostRoutine(&AudioEngine::destroy);
    }
    return s_engine;
}

AudioEngine *AudioEngine::createOffline(const Options &options)
{
    if (s_engine)
        return nullptr;
    s_engine = new AudioEngine(options, true);
    qAddPostRoutine(&AudioEngine::destroy);
    return s_engine;
}

void AudioEngine::destroy()
{
    delete s_engine;
}

AudioEngine::AudioEngine(const Options &options, bool offline)
    : m_options(options)
    , m_offline(offline)
{
    int rate = options.sampleRate;
    if (rate <= 0 && !offline) {
        const QAudioDevice device = QMediaDevices::defaultAudioOutput();
        if (!device.isNull())
            rate = device.preferredFormat().sampleRate();
    }
    if (rate < 8000 || rate > 384000)
        rate = 48000;
    m_format.setSampleRate(rate);
    m_format.setChannelCount(2);
    m_format.setChannelConfig(QAudioFormat::ChannelConfigStereo);
    m_format.setSampleFormat(QAudioFormat::Float);

    m_mixer = std::make_unique<AudioMixer>(rate);
    m_mixer->setOffline(offline);

    // Results of the decoding thread come back to the GUI thread queued, to the player that holds the
    // load now (none when it went away or took another source meanwhile).
    AudioDecodeWorker::Callbacks callbacks;
    callbacks.analysed = [this](quint64 id, const AudioAnalysis &analysis) {
        QMetaObject::invokeMethod(this, [this, id, analysis] {
            if (AudioPlayer *player = loadOwner(id))
                player->onLoadAnalysed(analysis);
        }, Qt::QueuedConnection);
    };
    callbacks.duration = [this](quint64 id, qint64 durationMs) {
        QMetaObject::invokeMethod(this, [this, id, durationMs] {
            if (AudioPlayer *player = loadOwner(id))
                player->onLoadDuration(durationMs);
        }, Qt::QueuedConnection);
    };
    callbacks.head = [this](quint64 id, std::shared_ptr<const AudioClip> clip) {
        QMetaObject::invokeMethod(this, [this, id, clip] {
            if (AudioPlayer *player = loadOwner(id))
                player->onLoadHead(clip);
        }, Qt::QueuedConnection);
    };
    callbacks.finished = [this](quint64 id, std::shared_ptr<const AudioClip> clip) {
        QMetaObject::invokeMethod(this, [this, id, clip] {
            AudioPlayer *player = loadOwner(id);
            m_loads.remove(id);
            reportLoadProgress();
            if (!player)
                return;
            if (!clip->loudness.measured) {
                // A loudness pass follows (AudioDecodeWorker): its result is this player's.
                if (player->m_measureId)
                    cancelMeasure(player->m_measureId);
                m_measures.insert(id, player);
                player->m_measureId = id;
            }
            player->onLoadFinished(clip);
        }, Qt::QueuedConnection);
    };
    callbacks.failed = [this](quint64 id, QMediaPlayer::Error error, AudioFileProblem problem, const QString &text) {
        QMetaObject::invokeMethod(this, [this, id, error, problem, text] {
            AudioPlayer *player = loadOwner(id);
            m_loads.remove(id);
            reportLoadProgress();
            if (player)
                player->onLoadFailed(error, problem, text);
        }, Qt::QueuedConnection);
    };
    callbacks.loudness = [this](quint64 id, const AudioLoudness &loudness) {
        QMetaObject::invokeMethod(this, [this, id, loudness] {
            if (AudioPlayer *player = m_measures.take(id))
                player->onLoudnessMeasured(loudness);
        }, Qt::QueuedConnection);
    };
    callbacks.queued = [this] {
        if (m_closing.load())
            return;
        for (AudioDecodeWorker *decoder : std::as_const(m_decoders))
            QMetaObject::invokeMethod(decoder, [decoder] { decoder->startQueuedLoads(); }, Qt::QueuedConnection);
    };
    const auto frames = [rate](int ms) { return qint64(ms) * rate / 1000; };
    const int maxLoads = options.maxLoads > 0 ? options.maxLoads
                                              : AudioDecodeWorker::loadsForCores(QThread::idealThreadCount());
    m_decodeShared = std::make_shared<AudioDecodeShared>();
    m_decodeShared->setLoudnessInLoadPass(s_loudnessInLoadPass.load());
    for (int i = 0; i < maxLoads; ++i) {
        auto *decoder = new AudioDecodeWorker(m_format, frames(options.headMs), frames(options.wholeFileMs),
                                              options.decodeTimeoutMs, 1, m_decodeShared, callbacks);
        auto *thread = new QThread(this);
        thread->setObjectName(QStringLiteral("kavadeck decode"));
        connect(thread, &QThread::started, decoder, [] { AudioDecodeWorker::lowerCurrentThreadPriority(); },
                Qt::DirectConnection);
        decoder->moveToThread(thread);
        m_decoders.append(decoder);
        m_decodeThreads.append(thread);
    }
    for (QThread *thread : std::as_const(m_decodeThreads))
        thread->start();

    if (!offline) {
        // The thread that drives the engine (the GUI thread) draws the pads, 64 of them in a few ms at
        // a stretch: it takes long turns, so that the sound server's threads woken on its core do not
        // wait for it (perf sched, 64 pads playing, 10 s: what it ran while a server thread waited
        // over 1 ms for its core, 67 -> 7 ms WAV, 112 -> 9 ms MP3).
        AudioThreadSlice::askForLongSlice();
        m_output = new AudioOutput(m_mixer.get(), [this] { requestPump(); }, [this] {
            QMetaObject::invokeMethod(this, [this] { emit underrunsChanged(underruns()); }, Qt::QueuedConnection);
        });
        m_outputThread = new QThread(this);
        m_outputThread->setObjectName(QStringLiteral("kavadeck mixer"));
        m_output->moveToThread(m_outputThread);
        connect(m_outputThread, &QThread::started, m_output, &AudioOutput::start);
        watchOutput(m_output, false);
        m_outputThread->start(QThread::TimeCriticalPriority);
    }

    // Loads asked for while the GUI thread is busy (a project being read) go to the decoder together
    // once it is free again, in the order of need known by then.
    m_flushTimer = new QTimer(this);
    m_flushTimer->setSingleShot(true);
    m_flushTimer->setInterval(0);
    connect(m_flushTimer, &QTimer::timeout, this, &AudioEngine::flushLoads);
    // Progress in between goes out at most ten times a second: a thousand loads finishing are not a
    // thousand repaints of whatever shows it.
    m_progressTimer = new QTimer(this);
    m_progressTimer->setSingleShot(true);
    m_progressTimer->setInterval(100);
    connect(m_progressTimer, &QTimer::timeout, this, &AudioEngine::announceLoadProgress);

    m_pumpTimer = new QTimer(this);
    m_pumpTimer->setTimerType(Qt::PreciseTimer);
    m_pumpTimer->setInterval(10); // positions go out about every 50 ms, ends within 10 ms
    connect(m_pumpTimer, &QTimer::timeout, this, &AudioEngine::pump);
}

AudioEngine::~AudioEngine()
{
    m_prelisten.reset(); // its voices are deleted with the others below
    if (m_output) {
        AudioOutput *output = m_output;
        QMetaObject::invokeMethod(output, [output] {
            output->shutdown();
            delete output;
        }, Qt::BlockingQueuedConnection);
        m_outputThread->quit();
        m_outputThread->wait();
        m_output = nullptr;
    }
    m_closing.store(true); // what the workers still report asks no other worker for anything
    for (AudioDecodeWorker *decoder : std::as_const(m_decoders))
        QMetaObject::invokeMethod(decoder, [decoder] { delete decoder; }, Qt::BlockingQueuedConnection);
    for (QThread *thread : std::as_const(m_decodeThreads)) {
        thread->quit();
        thread->wait();
    }

    for (auto it = m_voices.cbegin(); it != m_voices.cend(); ++it)
        it.value()->detachFromEngine();
    for (AudioPlayer *player : std::as_const(m_loads))
        player->detachFromEngine();
    const auto voices = m_voices.keys();
    m_mixer.reset();
    qDeleteAll(voices);
    qDeleteAll(m_removing);
    if (s_engine == this)
        s_engine = nullptr;
}

QVector<float> AudioEngine::render(int frames)
{
    QVector<float> out(qsizetype(std::max(frames, 0)) * 2, 0.0f);
    if (!m_offline)
        return out;
    const int block = std::max(1, sampleRate() / 100);
    for (int done = 0; done < frames;) {
        const int n = std::min(block, frames - done);
        m_mixer->render(out.data() + qsizetype(done) * 2, n, 0);
        m_mixer->publishEvents();
        pump();
        done += n;
    }
    return out;
}

void AudioEngine::setOutputGain(float gain)
{
    AudioMixer::Command command;
    command.type = AudioMixer::Command::SetOutputGain;
    command.gain = gain;
    post(std::move(command));
}

int AudioEngine::liveVoices() const
{
    return m_mixer->liveVoices();
}

int AudioEngine::underruns() const
{
    return m_output ? m_output->underruns() : 0;
}

qint64 AudioEngine::starvedFrames() const
{
    return m_mixer->starvedFrames();
}

AudioOutput::FeedCounts AudioEngine::outputFeedCounts() const
{
    return m_output ? m_output->feedCounts() : AudioOutput::FeedCounts();
}

int AudioEngine::takeLongestOutputWriteGapUs()
{
    return m_output ? m_output->takeLongestWriteGapUs() : 0;
}

qint64 AudioEngine::mixerCpuNanoseconds() const
{
    return m_output ? m_output->cpuNanoseconds() : 0;
}

int AudioEngine::outputBufferMs() const
{
    return m_output ? m_output->bufferMs() : 0;
}

bool AudioEngine::isOutputIdle() const
{
    return m_output && m_output->isIdle();
}

bool AudioEngine::isOutputParked() const
{
    return m_output && m_output->isParked();
}

bool AudioEngine::hasRealTimeMixing() const
{
    return m_output && m_output->priority() == AudioOutput::RealTimePriority;
}

bool AudioEngine::hasOutputDevice() const
{
    return m_output && m_output->hasDevice();
}

int AudioEngine::outputOpenings() const
{
    return m_output ? m_output->deviceOpenings() : 0;
}

AudioVoice *AudioEngine::addVoice(AudioPlayer *player)
{
    auto *voice = new AudioVoice;
    m_voices.insert(voice, player);
    return voice;
}

void AudioEngine::removeVoice(AudioVoice *voice)
{
    if (!voice)
        return;
    if (AudioPlayer *player = m_voices.take(voice))
        m_active.remove(player);
    m_removing.insert(voice);
    AudioMixer::Command command;
    command.type = AudioMixer::Command::Remove;
    command.voice = voice;
    post(std::move(command));
}

void AudioEngine::post(AudioMixer::Command command)
{
    AudioMixer *mixer = mixerFor(command.voice);
    mixer->post(std::move(command));
    // Mixed now, not at the output's next tick.
    AudioOutput *output = mixer == m_mixer.get() ? m_output : (m_prelisten ? m_prelisten->output() : nullptr);
    if (output)
        output->wake();
}

AudioMixer *AudioEngine::mixerFor(AudioVoice *voice) const
{
    if (voice && m_prelisten && m_prelistenVoices.contains(voice))
        return m_prelisten->mixer();
    return m_mixer.get();
}

void AudioEngine::setVoicePrelisten(AudioVoice *voice, bool prelisten)
{
    if (prelisten && !m_prelisten) {
        m_prelisten = std::make_unique<AudioBus>(sampleRate(), m_offline, QStringLiteral("kavadeck pfl"),
                                                 [this] { requestPump(); });
        if (AudioOutput *output = m_prelisten->output()) {
            watchOutput(output, true);
            output->setWantedDevice(m_prelistenDeviceId, false);
        }
    }
    if (prelisten)
        m_prelistenVoices.insert(voice);
    else
        m_prelistenVoices.remove(voice);
}

void AudioEngine::watchOutput(AudioOutput *output, bool prelisten)
{
    connect(output, &AudioOutput::wantedDeviceMissing, this,
            [this, prelisten](const QByteArray &id) { emit outputDeviceMissing(prelisten, id); });
    connect(output, &AudioOutput::wantedDeviceBack, this,
            [this, prelisten](const QByteArray &id, const QString &description) {
                emit outputDeviceBack(prelisten, id, description);
            });
}

void AudioEngine::setOutputDevice(const QByteArray &id)
{
    m_outputDeviceId = id;
    if (m_output)
        m_output->setWantedDevice(id, true);
}

void AudioEngine::setPrelistenDevice(const QByteArray &id)
{
    if (id == m_prelistenDeviceId)
        return;
    m_prelistenDeviceId = id;
    if (m_prelisten && m_prelisten->output())
        m_prelisten->output()->setWantedDevice(id, false);
    emit prelistenDeviceChanged();
}

bool AudioEngine::hasPrelistenOutput() const
{
    return m_prelisten && m_prelisten->output() && m_prelisten->output()->hasDevice();
}

int AudioEngine::prelistenOutputOpenings() const
{
    return m_prelisten && m_prelisten->output() ? m_prelisten->output()->deviceOpenings() : 0;
}

quint64 AudioEngine::startLoad(AudioPlayer *player, const QString &filePath)
{
    Q_UNUSED(filePath); // read from the player when the load is sent
    const quint64 id = m_nextLoadId++;
    m_loads.insert(id, player);
    m_unsent.append(id);
    ++m_loadsAsked;
    if (!m_flushTimer->isActive())
        m_flushTimer->start();
    reportLoadProgress();
    return id;
}

void AudioEngine::flushLoads()
{
    QList<AudioDecodeWorker::LoadRequest> requests;
    requests.reserve(m_unsent.size());
    for (quint64 id : std::as_const(m_unsent)) {
        if (AudioPlayer *player = m_loads.value(id, nullptr))
            requests.append({id, player->m_filePath, player->queuePriority()});
    }
    m_unsent.clear();
    if (requests.isEmpty() || m_decoders.isEmpty())
        return;
    // One worker looks the batch up in the cache and queues it; every worker then takes from the queue.
    AudioDecodeWorker *decoder = m_decoders.at(m_nextQueueWorker++ % m_decoders.size());
    QMetaObject::invokeMethod(decoder, [decoder, requests] { decoder->startLoads(requests); },
                              Qt::QueuedConnection);
}

void AudioEngine::cancelLoad(quint64 id)
{
    if (!m_loads.remove(id))
        return;
    reportLoadProgress();
    if (m_unsent.removeOne(id))
        return; // the decoder never heard of it
    // Still waiting, or in a worker's hands (the one whose it is drops it; the others know nothing of it).
    // A batch being looked up right now is not in the queue yet: the workers are told too.
    if (m_decodeShared->remove(id))
        return;
    for (AudioDecodeWorker *decoder : std::as_const(m_decoders))
        QMetaObject::invokeMethod(decoder, [decoder, id] { decoder->cancelLoad(id); }, Qt::QueuedConnection);
}

int AudioEngine::takeLowestReadAheadMs()
{
    const int frames = m_decodeShared->takeLowestReadAhead();
    return frames < 0 ? -1 : int(qint64(frames) * 1000 / sampleRate());
}

void AudioEngine::cancelMeasure(quint64 id)
{
    if (!m_measures.remove(id))
        return;
    // Still waiting: taken out; running: it ends with no one to tell.
    m_decodeShared->removeMeasure(id);
}

void AudioEngine::moveMeasure(quint64 id, AudioPlayer *player)
{
    if (m_measures.contains(id))
        m_measures.insert(id, player);
}

void AudioEngine::setLoudnessInLoadPass(bool inLoadPass)
{
    s_loudnessInLoadPass.store(inLoadPass);
    if (s_engine)
        s_engine->m_decodeShared->setLoudnessInLoadPass(inLoadPass);
}

void AudioEngine::setLoadPriority(quint64 id, int priority)
{
    if (!m_loads.contains(id) || m_unsent.contains(id))
        return; // an unsent load takes its player's priority when it is sent
    m_decodeShared->setPriority(id, priority);
}

void AudioEngine::setCacheFolder(const QString &folder)
{
    m_decodeShared->setCacheFolder(folder);
}

void AudioEngine::releaseFreedMemory()
{
    // Decoding threads free their buffers in allocator arenas of their own, which keep the pages unless
    // asked: hand them back, so memory follows what is loaded rather than the largest burst of loads.
    if (!m_decoders.isEmpty()) {
        AudioDecodeWorker *decoder = m_decoders.first();
        QMetaObject::invokeMethod(decoder, [decoder] { decoder->releaseFreedMemory(); }, Qt::QueuedConnection);
    }
}

void AudioEngine::reportLoadProgress()
{
    const int pending = int(m_loads.size());
    if (pending == 0) {
        m_loadsAsked = 0;
        // Once the decoders retired by the last loads are gone (deleted on the decoding thread's next turns).
        QTimer::singleShot(300, this, [this] {
            if (m_loads.isEmpty())
                releaseFreedMemory();
        });
    }
    if (pending == m_reportedPending)
        return;
    // The first and the last at once (the progress appears and goes with the loads), the rest paced.
    if (pending == 0 || m_reportedPending <= 0) {
        m_progressTimer->stop();
        announceLoadProgress();
    } else if (!m_progressTimer->isActive()) {
        m_progressTimer->start();
    }
}

void AudioEngine::announceLoadProgress()
{
    const int pending = int(m_loads.size());
    if (pending == m_reportedPending)
        return;
    m_reportedPending = pending;
    emit loadProgressChanged(pending, std::max(m_loadsAsked, pending));
}

void AudioEngine::moveLoad(quint64 id, AudioPlayer *player)
{
    if (m_loads.contains(id))
        m_loads.insert(id, player);
}

AudioPlayer *AudioEngine::loadOwner(quint64 id) const
{
    return m_loads.value(id, nullptr);
}

void AudioEngine::startStream(const std::shared_ptr<AudioStream> &stream, qint64 expectedFrames)
{
    if (m_decoders.isEmpty())
        return;
    // The pool names the decoding thread that serves it (it keeps the playing streams on as few threads
    // as carry them); the stream is posted to that thread while it cannot go away.
    m_decodeShared->placeStream(nullptr, [&](AudioDecodeWorker *home) {
        QMetaObject::invokeMethod(home, [home, stream, expectedFrames] {
            home->startStream(stream, expectedFrames);
        }, Qt::QueuedConnection);
    });
}

void AudioEngine::activate(AudioPlayer *player)
{
    m_active.insert(player);
    if (!m_pumpTimer->isActive())
        m_pumpTimer->start();
}

void AudioEngine::requestPump()
{
    // Output thread: one queued call at a time, however many blocks ended voices meanwhile.
    if (!m_pumpRequested.exchange(true))
        QMetaObject::invokeMethod(this, &AudioEngine::pump, Qt::QueuedConnection);
}

void AudioEngine::pump()
{
    m_pumpRequested.store(false);
    // Slots reached from here may play, stop, delete players or even pump again: work on copies.
    const auto active = m_active.values();
    for (AudioPlayer *player : active) {
        if (m_active.contains(player) && !player->refresh())
            m_active.remove(player);
    }
    takeEvents(m_mixer.get());
    if (m_prelisten)
        takeEvents(m_prelisten->mixer());
    if (m_active.isEmpty())
        m_pumpTimer->stop();
}

void AudioEngine::takeEvents(AudioMixer *mixer)
{
    std::vector<AudioMixer::Event> events;
    std::vector<std::shared_ptr<const void>> released;
    if (mixer->takeEvents(events, released)) {
        for (const AudioMixer::Event &event : events) {
            if (event.type == AudioMixer::Event::Removed) {
                m_removing.remove(event.voice);
                m_prelistenVoices.remove(event.voice);
                delete event.voice;
            } else if (AudioPlayer *player = m_voices.value(event.voice, nullptr)) {
                if (event.type == AudioMixer::Event::Started)
                    player->onVoiceStarted(event.gen);
                else
                    player->onVoiceEnded(event.gen);
            }
        }
    }
}
