#include "control/MidiInput.h"

#include <QTimer>

#include <RtMidi.h>

#include "control/ControlLogging.h"
#include "log/EventLog.h"

// One MIDI system: a client that only lists ports, kept so that listing creates no client each time.
struct MidiInput::Api {
    RtMidi::Api api;
    QString name;
    std::unique_ptr<RtMidiIn> lister;
};

namespace {
void quietErrors(RtMidiError::Type type, const std::string &text, void *)
{
    qCDebug(lcControl) << "MIDI:" << int(type) << QString::fromStdString(text);
}

void onMessage(double, std::vector<unsigned char> *bytes, void *user)
{
    // RtMidi's own thread: hand a copy to the GUI thread and return.
    if (!bytes || bytes->empty() || bytes->size() > 3)
        return; // system exclusive and longer messages are not ours
    auto *input = static_cast<MidiInput *>(user);
    const QByteArray message(reinterpret_cast<const char *>(bytes->data()), qsizetype(bytes->size()));
    QMetaObject::invokeMethod(input, "messageReceived", Qt::QueuedConnection, Q_ARG(QByteArray, message));
}
} // namespace

MidiInput::MidiInput(QObject *parent)
    : QObject(parent)
    , m_poll(new QTimer(this))
{
    std::vector<RtMidi::Api> apis;
    RtMidi::getCompiledApi(apis);
    for (const RtMidi::Api api : apis) {
        if (api == RtMidi::RTMIDI_DUMMY)
            continue;
        auto entry = std::make_unique<Api>();
        entry->api = api;
        entry->name = QString::fromStdString(RtMidi::getApiDisplayName(api));
        m_apis.push_back(std::move(entry));
    }
    m_poll->setInterval(pollIntervalMs);
    connect(m_poll, &QTimer::timeout, this, &MidiInput::refresh);
}

MidiInput::~MidiInput()
{
    for (RtMidiIn *in : std::as_const(m_open))
        delete in;
}

QStringList MidiInput::availablePorts()
{
    m_unlisted.clear();
    QStringList names;
    for (const std::unique_ptr<Api> &api : m_apis) {
        if (!api->lister) {
            try {
                api->lister = std::make_unique<RtMidiIn>(api->api, "Kavadeck");
                api->lister->setErrorCallback(quietErrors, nullptr);
            } catch (const RtMidiError &error) {
                // No such system here (no ALSA sequencer, no JACK server): asked again next time.
                qCDebug(lcControl) << "MIDI:" << api->name << "not available:" << error.what();
                m_unlisted << api->name;
                continue;
            }
        }
        unsigned int count = 0;
        try {
            count = api->lister->getPortCount();
            for (unsigned int i = 0; i < count; ++i) {
                const QString port = QString::fromStdString(api->lister->getPortName(i));
                // Our own input ports are not something to listen to.
                if (!port.isEmpty() && !port.startsWith(QLatin1String("Kavadeck")))
                    names << api->name + QStringLiteral(": ") + port;
            }
        } catch (const RtMidiError &error) {
            qCDebug(lcControl) << "MIDI: listing" << api->name << "failed:" << error.what();
            api->lister.reset();
            m_unlisted << api->name;
        }
    }
    return names;
}

void MidiInput::setWantedPorts(const QStringList &names)
{
    m_wanted = names;
    m_wanted.removeDuplicates();
    refresh();
    if (m_wanted.isEmpty())
        m_poll->stop();
    else
        m_poll->start();
}

QStringList MidiInput::wantedPorts() const
{
    return m_wanted;
}

QStringList MidiInput::openPorts() const
{
    return m_open.keys();
}

void MidiInput::refresh()
{
    const QStringList available = m_wanted.isEmpty() && m_open.isEmpty() ? QStringList() : availablePorts();
    bool changed = false;
    // Closed: those no longer wanted, and those that went away (they are opened again on return).
    for (auto it = m_open.begin(); it != m_open.end();) {
        // A system that could not be asked this time (a busy server) has not lost its ports.
        const bool unknown = m_unlisted.contains(it.key().left(it.key().indexOf(QStringLiteral(": "))));
        if (m_wanted.contains(it.key()) && (available.contains(it.key()) || unknown)) {
            ++it;
            continue;
        }
        if (m_wanted.contains(it.key()))
            logWarning(QStringLiteral("MIDI port disconnected \"%1\"").arg(it.key()));
        delete it.value();
        it = m_open.erase(it);
        changed = true;
    }
    for (const QString &name : std::as_const(m_wanted)) {
        if (m_open.contains(name) || !available.contains(name))
            continue;
        const int colon = name.indexOf(QStringLiteral(": "));
        const QString apiName = name.left(colon);
        const std::string portName = name.mid(colon + 2).toStdString();
        for (const std::unique_ptr<Api> &api : m_apis) {
            if (api->name != apiName)
                continue;
            try {
                auto in = std::make_unique<RtMidiIn>(api->api, "Kavadeck");
                in->setErrorCallback(quietErrors, nullptr);
                for (unsigned int i = 0; i < in->getPortCount(); ++i) {
                    if (in->getPortName(i) != portName)
                        continue;
                    in->ignoreTypes(true, true, true); // no system exclusive, timing or active sensing
                    in->setCallback(onMessage, this);
                    in->openPort(i, "Kavadeck in");
                    if (in->isPortOpen()) {
                        logInfo(QStringLiteral("MIDI port connected \"%1\"").arg(name));
                        m_open.insert(name, in.release());
                        changed = true;
                    }
                    break;
                }
            } catch (const RtMidiError &error) {
                qCDebug(lcControl) << "MIDI: cannot open" << name << error.what();
            }
        }
    }
    if (changed)
        emit portsChanged();
}
