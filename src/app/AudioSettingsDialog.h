#pragma once

#include <QDialog>

#include "app/AudioDeviceSettings.h"

class QComboBox;

// "Audio Settings...": the program output and the pre-listen output, each chosen from the outputs the
// platform lists. A remembered device that is not connected stays listed as such, so that keeping it
// is a choice too.
class AudioSettingsDialog : public QDialog
{
    Q_OBJECT
public:
    explicit AudioSettingsDialog(const AudioDeviceSettings &current, QWidget *parent = nullptr);

    AudioDeviceSettings chosen() const;

private:
    void fill(QComboBox *box, const QString &emptyText, const QByteArray &current);

    QComboBox *m_output = nullptr;
    QComboBox *m_prelisten = nullptr;
};
