#pragma once

#include <QDialog>
#include <QList>

#include "pads/PadSettings.h"

class AudioPlayer;
class QDialogButtonBox;
class QDoubleSpinBox;
class QPushButton;
class QSpinBox;
class QTimeEdit;
class QTimer;
class QVBoxLayout;
class TrimWaveformView;

// Edits how one pad plays its file: gain, fade-in, fade-out, and the start and end of the part that
// plays, set by dragging the two markers on the file's waveform or by typing the times. "Play from
// Start" plays that part from the start marker, with the gain being set, on a player of the dialog's
// own. Nothing reaches the pad until the caller applies settings() after OK.
class PadSettingsDialog : public QDialog
{
    Q_OBJECT
public:
    PadSettingsDialog(const QString &filePath, qint64 durationMs, const QList<float> &waveform,
                      const PadSettings &settings, QWidget *parent = nullptr);
    ~PadSettingsDialog() override;

    // What the fields hold, within range; an end at the file's end is 0.
    PadSettings settings() const;
    // Below the waveform, empty here: the place for figures about the file (its loudness, say).
    QVBoxLayout *analysisLayout() const;
    bool isAuditioning() const;

public slots:
    void togglePlayFromStart();

private:
    void setupUi();
    void retranslateUi();
    void showMarkersInFields(qint64 startMs, qint64 endMs);
    void fieldsChanged();
    void stopAudition();

    struct Ui {
        QVBoxLayout *verticalLayout = nullptr;
        QDoubleSpinBox *gainSpin = nullptr;
        QSpinBox *fadeInSpin = nullptr;
        QSpinBox *fadeOutSpin = nullptr;
        TrimWaveformView *waveformView = nullptr;
        QTimeEdit *startEdit = nullptr;
        QTimeEdit *endEdit = nullptr;
        QPushButton *playFromStartButton = nullptr;
        QVBoxLayout *analysisLayout = nullptr;
        QDialogButtonBox *buttonBox = nullptr;
    };

    Ui *ui = nullptr;
    const QString m_filePath;
    const qint64 m_durationMs;
    AudioPlayer *m_player = nullptr; // made on the first "Play from Start"
    QTimer *m_positionTimer = nullptr;
};
