/*
 * Builds the dialog's widgets in code, fills them from clamped settings and keeps the two time
 * fields and the waveform's markers in step. A marker drag goes through showMarkersInFields(),
 * typed times through fieldsChanged(), and settings() reads the result from the fields alone.
 * Auditioning uses those same settings on a player created on demand; its state changes drive the
 * button's text and clear the play position. Zero as an end time stands for the file's end
 * throughout, and a duration of zero means the length is unknown.
 */
#include "pads/PadSettingsDialog.h"

#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTime>
#include <QTimeEdit>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

#include "audio/AudioPlayer.h"
#include "pads/TrimWaveformView.h"

namespace {

// QTime wraps at midnight, so 24 h (86400000 ms) would come out as 0:00; the cap one millisecond
// below keeps it at 23:59:59.999.
QTime timeOf(qint64 ms)
{
    return QTime(0, 0).addMSecs(int(std::clamp<qint64>(ms, 0, 24LL * 3600 * 1000 - 1)));
}

qint64 msOf(const QTime &time)
{
    return time.isValid() ? time.msecsSinceStartOfDay() : 0;
}

} // namespace

PadSettingsDialog::PadSettingsDialog(const QString &filePath, qint64 durationMs, const QList<float> &waveform,
                                     const PadSettings &settings, QWidget *parent)
    : QDialog(parent)
    , ui(new Ui)
    , m_filePath(filePath)
    , m_durationMs(std::max<qint64>(durationMs, 0))
{
    setupUi();
    const PadSettings s = settings.clamped();
    ui->gainSpin->setValue(s.gainDb);
    ui->fadeInSpin->setValue(s.fadeInMs);
    ui->fadeOutSpin->setValue(s.fadeOutMs);
    ui->waveformView->setWaveform(waveform, m_durationMs);
    ui->waveformView->setMarkers(s.startMs, s.endMs);
    if (m_durationMs > 0) {
        // The limits go in before the times, so a 90500 ms file lets the fields reach 0:01:30.500
        // and no further.
        ui->startEdit->setMaximumTime(timeOf(m_durationMs));
        ui->endEdit->setMaximumTime(timeOf(m_durationMs));
        // Read back from the view rather than taken from the settings, so that fields and markers
        // start out showing the same times.
        showMarkersInFields(ui->waveformView->startMs(), ui->waveformView->endMs());
    } else {
        showMarkersInFields(s.startMs, s.endMs); // the file's length is not known: the times as set
    }

    // Connected after the fields are filled, so the initial values don't run fieldsChanged().
    connect(ui->waveformView, &TrimWaveformView::markersMoved, this, &PadSettingsDialog::showMarkersInFields);
    connect(ui->startEdit, &QTimeEdit::timeChanged, this, &PadSettingsDialog::fieldsChanged);
    connect(ui->endEdit, &QTimeEdit::timeChanged, this, &PadSettingsDialog::fieldsChanged);
    // Gain is heard at once during an audition; changed trim times wait for the next start.
    connect(ui->gainSpin, &QDoubleSpinBox::valueChanged, this, [this](double gainDb) {
        if (m_player)
            m_player->setGainDb(gainDb);
    });
    connect(ui->playFromStartButton, &QPushButton::clicked, this, &PadSettingsDialog::togglePlayFromStart);
    connect(ui->buttonBox, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(ui->buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // finished follows both OK and Cancel, so the audition ends with the dialog either way.
    connect(this, &QDialog::finished, this, &PadSettingsDialog::stopAudition);
}

PadSettingsDialog::~PadSettingsDialog()
{
    // Frees just the struct of pointers; the widgets in it are children of the dialog and are
    // deleted with it.
    delete ui;
}

void PadSettingsDialog::setupUi()
{
    setObjectName(QStringLiteral("PadSettingsDialog"));
    ui->verticalLayout = new QVBoxLayout(this);
    ui->verticalLayout->setObjectName(QStringLiteral("verticalLayout"));

    auto *form = new QFormLayout;
    form->setObjectName(QStringLiteral("levelsLayout"));
    ui->gainSpin = new QDoubleSpinBox(this);
    ui->gainSpin->setObjectName(QStringLiteral("gainSpin"));
    ui->gainSpin->setRange(PadSettings::MinGainDb, PadSettings::MaxGainDb);
    ui->gainSpin->setDecimals(1);
    ui->gainSpin->setSingleStep(0.5);
    ui->fadeInSpin = new QSpinBox(this);
    ui->fadeInSpin->setObjectName(QStringLiteral("fadeInSpin"));
    ui->fadeOutSpin = new QSpinBox(this);
    ui->fadeOutSpin->setObjectName(QStringLiteral("fadeOutSpin"));
    for (QSpinBox *spin : {ui->fadeInSpin, ui->fadeOutSpin}) {
        spin->setRange(0, PadSettings::MaxFadeMs);
        spin->setSingleStep(100);
    }
    form->addRow(tr("Gain"), ui->gainSpin);
    form->addRow(tr("Fade in"), ui->fadeInSpin);
    form->addRow(tr("Fade out"), ui->fadeOutSpin);
    ui->verticalLayout->addLayout(form);

    ui->waveformView = new TrimWaveformView(this);
    ui->waveformView->setObjectName(QStringLiteral("waveformView"));
    ui->verticalLayout->addWidget(ui->waveformView, 1);

    auto *trimRow = new QHBoxLayout;
    trimRow->setObjectName(QStringLiteral("trimLayout"));
    ui->startEdit = new QTimeEdit(this);
    ui->startEdit->setObjectName(QStringLiteral("startEdit"));
    ui->endEdit = new QTimeEdit(this);
    ui->endEdit->setObjectName(QStringLiteral("endEdit"));
    for (QTimeEdit *edit : {ui->startEdit, ui->endEdit}) {
        edit->setDisplayFormat(QStringLiteral("H:mm:ss.zzz"));
        // The arrow keys and buttons then step seconds first, not hours.
        edit->setCurrentSection(QDateTimeEdit::SecondSection);
    }
    auto *startLabel = new QLabel(tr("Start"), this);
    startLabel->setObjectName(QStringLiteral("startLabel"));
    auto *endLabel = new QLabel(tr("End"), this);
    endLabel->setObjectName(QStringLiteral("endLabel"));
    ui->playFromStartButton = new QPushButton(this);
    ui->playFromStartButton->setObjectName(QStringLiteral("playFromStartButton"));
    ui->playFromStartButton->setEnabled(!m_filePath.isEmpty());
    trimRow->addWidget(startLabel);
    trimRow->addWidget(ui->startEdit);
    trimRow->addSpacing(12);
    trimRow->addWidget(endLabel);
    trimRow->addWidget(ui->endEdit);
    trimRow->addStretch();
    trimRow->addWidget(ui->playFromStartButton);
    ui->verticalLayout->addLayout(trimRow);

    ui->analysisLayout = new QVBoxLayout;
    ui->analysisLayout->setObjectName(QStringLiteral("analysisLayout"));
    ui->verticalLayout->addLayout(ui->analysisLayout);

    ui->buttonBox = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    ui->buttonBox->setObjectName(QStringLiteral("buttonBox"));
    ui->verticalLayout->addWidget(ui->buttonBox);

    m_positionTimer = new QTimer(this);
    m_positionTimer->setObjectName(QStringLiteral("positionTimer"));
    m_positionTimer->setInterval(30);
    // Started by togglePlayFromStart(), so a player exists by then; a player that isn't playing,
    // paused included, gives -1, the same value that clears the position on stop.
    connect(m_positionTimer, &QTimer::timeout, this, [this] {
        if (m_player)
            ui->waveformView->setPlayPosition(isAuditioning() ? m_player->position() : -1);
    });

    resize(560, 330);
    // Comes last because it writes to widgets created above; with no player yet, the button gets
    // its "Play from Start" text.
    retranslateUi();
}

void PadSettingsDialog::retranslateUi()
{
    setWindowTitle(tr("Pad Settings"));
    ui->gainSpin->setSuffix(tr(" dB"));
    ui->fadeInSpin->setSuffix(tr(" ms"));
    ui->fadeOutSpin->setSuffix(tr(" ms"));
    // The text depends on playback, which is why this also runs on state changes and not just at
    // setup.
    ui->playFromStartButton->setText(isAuditioning() ? tr("Stop") : tr("Play from Start"));
    ui->waveformView->setToolTip(tr("Drag the green marker to set the start, the red one to set the end"));
}

QVBoxLayout *PadSettingsDialog::analysisLayout() const
{
    return ui->analysisLayout;
}

PadSettings PadSettingsDialog::settings() const
{
    PadSettings s;
    s.gainDb = ui->gainSpin->value();
    s.fadeInMs = ui->fadeInSpin->value();
    s.fadeOutMs = ui->fadeOutSpin->value();
    s.startMs = msOf(ui->startEdit->time());
    s.endMs = msOf(ui->endEdit->time());
    // With a 90500 ms file, an end field at 0:01:30.500 gives 0. When the length is unknown, the
    // typed end is kept as it is.
    if (m_durationMs > 0 && s.endMs >= m_durationMs)
        s.endMs = 0; // to the end of the file, whatever its length turns out to be
    // An end typed at or before the start also turns into 0 here, so the part then runs to the
    // file's end.
    return s.clamped();
}

void PadSettingsDialog::showMarkersInFields(qint64 startMs, qint64 endMs)
{
    // Without the blockers, setting the start would run fieldsChanged() while the end field still
    // held its old time, and send that mixed pair back to the markers being dragged.
    const QSignalBlocker holdStart(ui->startEdit);
    const QSignalBlocker holdEnd(ui->endEdit);
    ui->startEdit->setTime(timeOf(startMs));
    ui->endEdit->setTime(timeOf(endMs));
}

void PadSettingsDialog::fieldsChanged()
{
    qint64 start = msOf(ui->startEdit->time());
    qint64 end = msOf(ui->endEdit->time());
    if (m_durationMs <= 0)
        return; // no waveform to move the markers on
    // The end marker needs a real place on the waveform, so 0 is shown at the file's full length;
    // settings() turns that back into 0.
    if (end == 0)
        end = m_durationMs;
    ui->waveformView->setMarkers(start, end);
}

bool PadSettingsDialog::isAuditioning() const
{
    // A paused or stopped player counts as not auditioning, so the button then starts playback
    // anew.
    return m_player && m_player->playbackState() == QMediaPlayer::PlayingState;
}

void PadSettingsDialog::togglePlayFromStart()
{
    if (isAuditioning()) {
        stopAudition();
        return;
    }
    // The button is disabled without a file, but this is a public slot and can be called directly.
    if (m_filePath.isEmpty())
        return;
    // Created once and reused: the path is const, so the source needs no setting again. The dialog
    // owns the player as its parent.
    if (!m_player) {
        m_player = new AudioPlayer(this);
        m_player->setObjectName(QStringLiteral("auditionPlayer"));
        m_player->setSource(QUrl::fromLocalFile(m_filePath));
        connect(m_player, &AudioPlayer::playbackStateChanged, this, [this](QMediaPlayer::PlaybackState state) {
            // Covers reaching the end as well as stopAudition(), which leaves this tidying to the
            // handler.
            if (state == QMediaPlayer::StoppedState) {
                m_positionTimer->stop();
                ui->waveformView->setPlayPosition(-1);
            }
            retranslateUi();
        });
    }
    // Read afresh on every start, so the audition plays the part now in the fields, clamped as the
    // caller would get it. The fades are not passed to the player.
    const PadSettings s = settings();
    m_player->stop();
    m_player->setGainDb(s.gainDb);
    m_player->setTrim(s.startMs, s.endMs);
    m_player->play();
    // Started after stop(), since a change to StoppedState makes the handler above halt the timer.
    m_positionTimer->start();
    retranslateUi();
}

void PadSettingsDialog::stopAudition()
{
    // Nothing to stop before the first audition, for example when the dialog is closed without
    // one.
    if (m_player)
        m_player->stop();
}
