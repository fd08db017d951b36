#pragma once

#include <QAudioBuffer>
#include <QObject>

// Stands in for QAudioBufferOutput: attached to one AudioPlayer, it hands out on the GUI thread the
// samples of that player that the mixer has just sent to the device (the player's own voice, before
// mixing), always as QAudioFormat::Float, so the pad meters exactly what it plays.
class AudioTap : public QObject
{
    Q_OBJECT
public:
    explicit AudioTap(QObject *parent = nullptr);

signals:
    void audioBufferReceived(const QAudioBuffer &buffer);
};
