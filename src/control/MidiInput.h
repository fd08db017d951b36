#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QStringList>

#include <memory>

class QTimer;
class RtMidiIn;

// MIDI input from the ports the system offers, through RtMidi (the ALSA sequencer and JACK on Linux,
// the native API elsewhere). A port is named "<API>: <port name>". The ports wanted are opened while
// they exist: one that disappears is closed, and opened again when it comes back (checked every
// second). Complete messages reach the GUI thread as messageReceived().
class MidiInput : public QObject
{
    Q_OBJECT
public:
    explicit MidiInput(QObject *parent = nullptr);
    ~MidiInput() override;

    // The input ports there are now, by name.
    QStringList availablePorts();
    void setWantedPorts(const QStringList &names);
    QStringList wantedPorts() const;
    QStringList openPorts() const;

    static constexpr int pollIntervalMs = 1000;

public slots:
    void refresh(); // opens what came, closes what went

signals:
    void messageReceived(const QByteArray &message);
    void portsChanged(); // a port was opened or closed

private:
    struct Api;

    std::vector<std::unique_ptr<Api>> m_apis;
    QStringList m_wanted;
    QHash<QString, RtMidiIn *> m_open;
    QStringList m_unlisted; // systems whose ports could not be listed the last time
    QTimer *m_poll = nullptr;
};
