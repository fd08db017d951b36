/*
 * Drives the pad settings dialog in two ways: through the pad's own menu, where the outcome is
 * read back from the pad, and built directly on the test file, where the waveform view, the time
 * fields and settings() are compared with each other. One offline engine and one four-second WAV
 * file serve the whole run, while each test gets a fresh sandbox and pad. Loading and measuring
 * run in real time and are waited for, but playback time moves only when render() is called.
 */
#include <cmath>

#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimeEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include "PromptRecorder.h"
#include "OfflineAudio.h"
#include "Sandbox.h"
#include "TestMain.h"
#include "WavWriter.h"
#include "audio/AudioEngine.h"
#include "audio/AudioPlayer.h"
#include "pads/PadSettingsDialog.h"
#include "pads/SoundButton.h"
#include "pads/TrimWaveformView.h"

// The pad settings dialog: reached from the pad's menu, OK applies and Cancel leaves the pad as it
// was; the trim set by dragging the markers or by typing times; "Play from Start" plays from the start
// marker (rendered offline, so the test decides how much time passes).
class TestPadSettingsDialog : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void okAppliesFromThePadMenu();
    void cancelLeavesThePadUnchanged();
    void showsTheFileLoudness();
    void draggedMarkersAreTheTypedTimes();
    void typedTimesMoveTheMarkers();
    void playFromStartPlaysFromTheStartMarker();

private:
    // The pad is not shown in these tests, so its children have to be asked for before the search;
    // otherwise the button may not exist yet and the search would give null.
    static QToolButton *settingsOf(SoundButton *p)
    {
        p->ensureChildren();
        return p->findChild<QToolButton *>(QStringLiteral("settingsButton"));
    }
    template<typename T> static T *child(QObject *o, const char *name) { return o->findChild<T *>(QLatin1String(name)); }
    void render(int ms);

    // Frames per second for both the engine and the WAV file, so 4000 ms of sound is 32000 frames
    // per channel.
    static constexpr int Rate = 8000;
    AudioEngine *m_engine = nullptr;
    QTemporaryDir m_dir;
    QString m_path;
    kvdtest::Sandbox *m_sandbox = nullptr;
    SoundButton *m_pad = nullptr;
};

void TestPadSettingsDialog::initTestCase()
{
    AudioEngine::Options options;
    options.sampleRate = Rate;
    m_engine = AudioEngine::createOffline(options);
    QVERIFY(m_engine);
    m_path = m_dir.filePath(QStringLiteral("four.wav"));
    QVERIFY(kvdtest::writeWav(m_path, kvdtest::sine(440, 4000, 0.5, 2, Rate), kvdtest::SampleFormat::Float32));
}

void TestPadSettingsDialog::init()
{
    // Set up before the pad and deleted after it in cleanup(), so that the pad spends its whole
    // life inside the sandbox.
    m_sandbox = new kvdtest::Sandbox;
    m_pad = new SoundButton;
    m_pad->resize(160, 140);
    m_pad->setSource(m_path);
    // The source loads asynchronously. Tests hand the pad's waveform straight to a dialog, so both
    // it and the duration must be there before a test starts.
    QVERIFY(QTest::qWaitFor([&] { return m_pad->isWaveformReady() && m_pad->fileDurationMs() > 0; }, 10000));
}

void TestPadSettingsDialog::cleanup()
{
    delete m_pad;
    m_pad = nullptr;
    // Moves the engine on by 20 ms, 160 frames, after the pad is gone and while the sandbox still
    // stands.
    render(20);
    delete m_sandbox;
    m_sandbox = nullptr;
}

void TestPadSettingsDialog::render(int ms)
{
    kvdtest::renderOffline(m_engine, ms);
}

void TestPadSettingsDialog::okAppliesFromThePadMenu()
{
    PadSettings before;
    before.gainDb = -3.0;
    before.fadeOutMs = 400;
    m_pad->setPadSettings(before);

    PadSettings shown;
    kvdtest::PromptRecorder prompts;
    // The answers are queued before the click because the menu and the dialog are handled while
    // click() is still running; the code after it sees the finished result.
    prompts.menuEntry(QStringLiteral("Pad Settings...")).dialog([&](QDialog *dialog) {
        QCOMPARE(dialog->objectName(), QStringLiteral("PadSettingsDialog"));
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Pad Settings"));
        // The object name was compared first, and a mismatch leaves the lambda before this
        // unchecked cast. The settings are copied before any field is edited, so they show what
        // the dialog opened with.
        shown = static_cast<PadSettingsDialog *>(dialog)->settings();
        QVERIFY(child<QVBoxLayout>(dialog, "analysisLayout"));
        child<QDoubleSpinBox>(dialog, "gainSpin")->setValue(-12.5);
        child<QSpinBox>(dialog, "fadeInSpin")->setValue(250);
        child<QSpinBox>(dialog, "fadeOutSpin")->setValue(1500);
        // The start is typed while the end is still at 4 s, so it stays before the end at every
        // step.
        child<QTimeEdit>(dialog, "startEdit")->setTime(QTime(0, 0, 1, 250));
        child<QTimeEdit>(dialog, "endEdit")->setTime(QTime(0, 0, 3));
        child<QDialogButtonBox>(dialog, "buttonBox")->button(QDialogButtonBox::Ok)->click();
    });
    settingsOf(m_pad)->click();
    // Nothing left pending means that both the menu entry and the dialog really came up; without
    // this, a click that opened nothing could go unnoticed.
    QCOMPARE(prompts.pending(), 0);
    QCOMPARE(shown.gainDb, -3.0);
    QCOMPARE(shown.fadeOutMs, 400);
    QCOMPARE(shown.endMs, qint64(0)); // to the file's end
    const PadSettings after = m_pad->padSettings();
    QCOMPARE(after.gainDb, -12.5);
    QCOMPARE(after.fadeInMs, 250);
    QCOMPARE(after.fadeOutMs, 1500);
    QCOMPARE(after.startMs, qint64(1250));
    QCOMPARE(after.endMs, qint64(3000));
    QCOMPARE(m_pad->durationSeconds(), 2); // 1.75 s play
}

void TestPadSettingsDialog::showsTheFileLoudness()
{
    // Loudness is measured separately from the waveform that init() waits for, so it needs its own
    // wait before the dialog reads it.
    QTRY_VERIFY_WITH_TIMEOUT(m_pad->loudness().measured, 10000);
    QString shown;
    kvdtest::PromptRecorder prompts;
    prompts.menuEntry(QStringLiteral("Pad Settings...")).dialog([&](QDialog *dialog) {
        auto *label = child<QLabel>(dialog, "loudnessLabel");
        QVERIFY(label);
        // indexOf gives -1 for a widget outside the layout, so this checks where the label sits as
        // well as that it exists.
        QVERIFY(child<QVBoxLayout>(dialog, "analysisLayout")->indexOf(label) >= 0);
        shown = label->text();
        dialog->reject();
    });
    settingsOf(m_pad)->click();
    QCOMPARE(prompts.pending(), 0);
    // A 440 Hz sine at half of full scale on both channels: about -6 LUFS, its true peak -6 dBTP.
    QCOMPARE(shown, QStringLiteral("Loudness: ") + m_pad->loudness().describe());
    QVERIFY2(std::fabs(m_pad->loudness().truePeakDbtp + 6.02) < 0.2, qPrintable(shown));
    QVERIFY2(std::fabs(m_pad->loudness().integratedLufs + 6.0) < 1.0, qPrintable(shown));
}

void TestPadSettingsDialog::cancelLeavesThePadUnchanged()
{
    PadSettings before;
    before.gainDb = 4.5;
    before.startMs = 100;
    m_pad->setPadSettings(before);
    kvdtest::PromptRecorder prompts;
    prompts.menuEntry(QStringLiteral("Pad Settings...")).dialog([&](QDialog *dialog) {
        child<QDoubleSpinBox>(dialog, "gainSpin")->setValue(-40);
        child<QTimeEdit>(dialog, "startEdit")->setTime(QTime(0, 0, 2));
        child<QDialogButtonBox>(dialog, "buttonBox")->button(QDialogButtonBox::Cancel)->click();
    });
    settingsOf(m_pad)->click();
    QCOMPARE(prompts.pending(), 0);
    // Compared in clamped form, the form in which the pad is expected to hold its settings.
    QCOMPARE(m_pad->padSettings(), before.clamped());
}

void TestPadSettingsDialog::draggedMarkersAreTheTypedTimes()
{
    PadSettingsDialog dialog(m_path, 4000, m_pad->waveform(), PadSettings());
    dialog.resize(600, 330);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    auto *view = child<TrimWaveformView>(&dialog, "waveformView");
    QCOMPARE(view->startMs(), qint64(0));
    // Default settings hold an end of 0, meaning the file's end; the view shows that as the real
    // position, 4000 ms.
    QCOMPARE(view->endMs(), qint64(4000));

    const int y = view->height() / 2;
    // The start marker, dragged from the left edge to a quarter of the file.
    QTest::mousePress(view, Qt::LeftButton, {}, QPoint(view->xOf(0) + 2, y));
    // A stop on the way, at 600 ms; the release at 1000 ms decides the trim.
    QTest::mouseMove(view, QPoint(view->xOf(600), y));
    QTest::mouseRelease(view, Qt::LeftButton, {}, QPoint(view->xOf(1000), y));
    // The end marker, from the right edge to three quarters.
    QTest::mousePress(view, Qt::LeftButton, {}, QPoint(view->xOf(4000) - 2, y));
    QTest::mouseRelease(view, Qt::LeftButton, {}, QPoint(view->xOf(3000), y));

    // One pixel's worth of time, rounded up: a view 500 pixels wide gives 8 + 1 = 9 ms. The
    // presses land 2 pixels off the markers, so a marker that kept that offset on release would
    // miss this tolerance.
    const qint64 msPerPixel = 4000 / view->width() + 1;
    const PadSettings s = dialog.settings();
    QVERIFY2(qAbs(s.startMs - 1000) <= msPerPixel, qPrintable(QString::number(s.startMs)));
    QVERIFY2(qAbs(s.endMs - 3000) <= msPerPixel, qPrintable(QString::number(s.endMs)));
    // No tolerance here: whatever millisecond the drag arrived at, the fields and the settings
    // must agree on it exactly.
    QCOMPARE(child<QTimeEdit>(&dialog, "startEdit")->time().msecsSinceStartOfDay(), int(s.startMs));
    QCOMPARE(child<QTimeEdit>(&dialog, "endEdit")->time().msecsSinceStartOfDay(), int(s.endMs));

    // The start cannot pass the end.
    QTest::mousePress(view, Qt::LeftButton, {}, QPoint(view->xOf(s.startMs), y));
    QTest::mouseRelease(view, Qt::LeftButton, {}, QPoint(view->xOf(3900), y));
    // The end is near 3000 ms and the drag aimed at 3900, so the start has to be held back; equal
    // times would fail too, as they leave nothing to play.
    QVERIFY(dialog.settings().startMs < dialog.settings().endMs);
}

void TestPadSettingsDialog::typedTimesMoveTheMarkers()
{
    PadSettings set;
    set.startMs = 500;
    set.endMs = 3500;
    PadSettingsDialog dialog(m_path, 4000, m_pad->waveform(), set);
    auto *view = child<TrimWaveformView>(&dialog, "waveformView");
    QCOMPARE(view->startMs(), qint64(500));
    QCOMPARE(view->endMs(), qint64(3500));
    child<QTimeEdit>(&dialog, "startEdit")->setTime(QTime(0, 0, 1, 500));
    child<QTimeEdit>(&dialog, "endEdit")->setTime(QTime(0, 0, 2, 750));
    // The view follows each field at once, without OK and without the dialog being shown.
    QCOMPARE(view->startMs(), qint64(1500));
    QCOMPARE(view->endMs(), qint64(2750));
    // The fields stop at the file's length, and an end there is "to the end".
    child<QTimeEdit>(&dialog, "endEdit")->setTime(QTime(0, 0, 9));
    QCOMPARE(child<QTimeEdit>(&dialog, "endEdit")->time(), QTime(0, 0, 4));
    QCOMPARE(dialog.settings().endMs, qint64(0));
}

void TestPadSettingsDialog::playFromStartPlaysFromTheStartMarker()
{
    PadSettings set;
    set.startMs = 2000;
    PadSettingsDialog dialog(m_path, 4000, m_pad->waveform(), set);
    auto *play = child<QPushButton>(&dialog, "playFromStartButton");
    QCOMPARE(play->text(), QStringLiteral("Play from Start"));
    play->click();
    auto *player = child<AudioPlayer>(&dialog, "auditionPlayer");
    QVERIFY(player);
    // Rendering moves audio time whether or not the file is loaded, so the player must be buffered
    // first or part of the 500 ms could pass in silence.
    QVERIFY(QTest::qWaitFor([&] { return player->mediaStatus() == QMediaPlayer::BufferedMedia; }, 10000));
    QVERIFY(dialog.isAuditioning());
    QCOMPARE(play->text(), QStringLiteral("Stop"));
    render(500);
    // 2000 ms at the start marker plus 500 ms rendered gives 2500, with 100 ms allowed either way.
    // Playing from the file's beginning would give about 500.
    QVERIFY2(player->position() >= 2400 && player->position() <= 2600, qPrintable(QString::number(player->position())));
    QVERIFY(!m_pad->isPlaying()); // the pad itself stays silent
    play->click();
    QVERIFY(!dialog.isAuditioning());
    QCOMPARE(play->text(), QStringLiteral("Play from Start"));
}

KAVADECK_TEST_MAIN(TestPadSettingsDialog)
#include "tst_padsettingsdialog.moc"
