#pragma once

#include <QAudioBuffer>
#include <QList>
#include <QObject>

#include "audio/AudioLevels.h"

// Stands in for QAudioBufferOutput: attached to one AudioPlayer, it hands out on the GUI thread what
// the mixer has just sent to the device of that player's voice (before mixing). Either the samples
// themselves, always as QAudioFormat::Float, or - for a meter - only their levels, measured on the
// mixing thread over blocks of 10 ms and handed over a few blocks at a time (about 30 times a
// second), so the GUI thread never touches a sample.
class AudioTap : public QObject
{
    Q_OBJECT
public:
    enum Delivery { Samples, Levels };
    Q_ENUM(Delivery)

    explicit AudioTap(QObject *parent = nullptr);

    // Takes effect at the player's next start.
    void setDelivery(Delivery delivery) { m_delivery = delivery; }
    Delivery delivery() const { return m_delivery; }

signals:
    void audioBufferReceived(const QAudioBuffer &buffer);
    // The levels of consecutive 10 ms blocks, oldest first.
    void levelsReceived(const QList<BufferLevels> &blocks);

private:
    Delivery m_delivery = Samples;
};
