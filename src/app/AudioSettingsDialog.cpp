/*
 * Lets the user pick two output devices from combo boxes filled with the platform's outputs, each
 * entry carrying its device id as item data. The constructor selects the entries that match the
 * settings passed in, and chosen() reads the ids back from whatever is selected then. Nothing is
 * stored or applied here, so the caller has to fetch chosen() itself.
 */
#include "app/AudioSettingsDialog.h"

#include <QAudioDevice>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QMediaDevices>
#include <QVBoxLayout>

AudioSettingsDialog::AudioSettingsDialog(const AudioDeviceSettings &current, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("AudioSettingsDialog"));
    setWindowTitle(tr("Audio Settings"));
    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    m_output = new QComboBox(this);
    m_output->setObjectName(QStringLiteral("outputDevice"));
    m_prelisten = new QComboBox(this);
    m_prelisten->setObjectName(QStringLiteral("prelistenDevice"));
    fill(m_output, tr("System default"), current.output);
    fill(m_prelisten, tr("None"), current.prelisten);
    form->addRow(tr("Program output:"), m_output);
    form->addRow(tr("Pre-listen output:"), m_prelisten);
    layout->addLayout(form);
    auto *note = new QLabel(tr("Pre-listen plays a pad on its own output only, never on the program."), this);
    note->setWordWrap(true);
    layout->addWidget(note);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->setObjectName(QStringLiteral("buttons"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

void AudioSettingsDialog::fill(QComboBox *box, const QString &emptyText, const QByteArray &current)
{
    // This entry carries an empty id, so an empty current id finds it at index 0 and needs no case
    // of its own.
    box->addItem(emptyText, QByteArray());
    const QList<QAudioDevice> outputs = QMediaDevices::audioOutputs();
    for (const QAudioDevice &device : outputs)
        box->addItem(device.description(), device.id());
    int index = box->findData(current);
    if (index < 0) {
        // No description can be had for a device the platform does not list, so the raw id is
        // shown; kept as item data too, it comes back unchanged from chosen().
        box->addItem(tr("%1 (not connected)").arg(QString::fromUtf8(current)), current);
        index = box->count() - 1;
    }
    box->setCurrentIndex(index);
}

AudioDeviceSettings AudioSettingsDialog::chosen() const
{
    AudioDeviceSettings out;
    out.output = m_output->currentData().toByteArray();
    out.prelisten = m_prelisten->currentData().toByteArray();
    return out;
}
