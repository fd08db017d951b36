/*
 * Drives a real main window with simulated keys and clicks, and checks the state of one pad on
 * each of two boards. The offline engine and one WAV file are made once and shared by all tests,
 * while the sandbox, window and boards are built anew around each test. Each test first starts
 * both pads, then triggers the stop and reads the pads back. Engine time moves only through
 * render(), so a check with no render before it tests what happens at once.
 */
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QToolButton>

#include "OfflineAudio.h"
#include "Sandbox.h"
#include "TestMain.h"
#include "WavWriter.h"
#include "app/MainWindow.h"
#include "audio/AudioEngine.h"
#include "boards/BoardSelector.h"
#include "boards/SoundBoard.h"
#include "pads/SoundButton.h"

// Stop All through the real main window: Escape, wherever the focus is, stops what plays on every board,
// over the project's fade time, and a second press cuts. The engine renders offline, so the test
// decides how much time passes.
class TestStopAll : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void escapeStopsPadsOnTwoBoards();
    void secondEscapeCuts();
    void toolbarButtonAndOutputLevel();
    void stopAllWorksOnALockedDesk();

private:
    void render(int ms);
    // Valid only between init() and cleanup(), because it goes through the current window's
    // selector. The tests use boards 0 and 1.
    SoundButton *padOfBoard(int board) const { return m_selector->boardAt(board)->buttonAt(0, 0); }
    void startBothPads();

    // Used for both the engine and the WAV file. At 8000 frames a second, 100 ms is 800 frames.
    static constexpr int Rate = 8000;
    AudioEngine *m_engine = nullptr;
    // Removes itself and the WAV file when the test object is destroyed, so the path stays good
    // for every test.
    QTemporaryDir m_dir;
    QString m_path;
    kvdtest::Sandbox *m_sandbox = nullptr;
    MainWindow *m_window = nullptr;
    BoardSelector *m_selector = nullptr;
};

void TestStopAll::initTestCase()
{
    AudioEngine::Options options;
    options.sampleRate = Rate;
    m_engine = AudioEngine::createOffline(options);
    QVERIFY(m_engine);
    m_path = m_dir.filePath(QStringLiteral("long.wav"));
    // The sound must outlast the longest stretch rendered before a pad is expected to be playing
    // still: 100 ms at the start plus 900 ms of fade.
    QVERIFY(kvdtest::writeWav(m_path, kvdtest::sine(440, 10000, 0.5, 2, Rate), kvdtest::SampleFormat::Float32));
}

void TestStopAll::init()
{
    // Created before the window and deleted after it, so it is in place for the window's whole
    // life.
    m_sandbox = new kvdtest::Sandbox;
    m_window = new MainWindow;
    m_selector = m_window->findChild<BoardSelector *>();
    QVERIFY(m_selector);
    m_selector->addBoard(QStringLiteral("One"));
    m_selector->addBoard(QStringLiteral("Two"));
    for (int b = 0; b < 2; ++b) {
        padOfBoard(b)->setSource(m_path);
        // Waits up to 10 s with the event loop running, so that no test clicks a pad whose
        // waveform is still being prepared.
        QVERIFY(QTest::qWaitFor([&] { return padOfBoard(b)->isWaveformReady(); }, 10000));
    }
    m_window->show();
    m_window->activateWindow();
    // A widget has keyboard focus only in an active window, and the Escape tests rely on focus.
    QVERIFY(QTest::qWaitForWindowActive(m_window));
}

void TestStopAll::cleanup()
{
    delete m_window;
    m_window = nullptr;
    render(20);
    delete m_sandbox;
    m_sandbox = nullptr;
}

void TestStopAll::render(int ms)
{
    kvdtest::renderOffline(m_engine, ms);
}

void TestStopAll::startBothPads()
{
    // One pad on the board in view, one on the board behind it.
    for (int b = 0; b < 2; ++b) {
        // Must come before the lookup, which finds the button by name among the pad's children and
        // clicks it without a null check.
        padOfBoard(b)->ensureChildren();
        padOfBoard(b)->findChild<QPushButton *>(QStringLiteral("button"))->click();
    }
    render(100);
    QVERIFY(padOfBoard(0)->isPlaying());
    QVERIFY(padOfBoard(1)->isPlaying());
}

void TestStopAll::escapeStopsPadsOnTwoBoards()
{
    startBothPads();
    // The focus sits in the project selector, not on a board.
    auto *selector = m_window->findChild<QComboBox *>(QStringLiteral("ProjectSelector"));
    selector->setFocus();
    QVERIFY(QTest::qWaitFor([&] { return selector->hasFocus(); }, 2000));
    QTest::keyClick(selector, Qt::Key_Escape);
    // The project's Stop All fade, 1 s by default: both fade, then both stop.
    QVERIFY(padOfBoard(0)->isFading());
    QVERIFY(padOfBoard(1)->isFading());
    // With 1000 ms of fade, 900 ms leaves both pads sounding; the next 200 ms bring the total to
    // 1100 ms, past the end.
    render(900);
    QVERIFY(padOfBoard(0)->isPlaying() && padOfBoard(1)->isPlaying());
    render(200);
    QVERIFY(!padOfBoard(0)->isPlaying());
    QVERIFY(!padOfBoard(1)->isPlaying());
}

void TestStopAll::secondEscapeCuts()
{
    ShowSettings show = m_window->showSettings();
    // Long enough that 300 ms of rendering leaves 2700 ms of fade, so a stop after the second
    // press can't be the fade running out.
    show.stopAllFadeMs = 3000;
    m_window->setShowSettings(show);
    startBothPads();
    QWidget *focus = QApplication::focusWidget();
    QVERIFY(focus);
    QTest::keyClick(focus, Qt::Key_Escape);
    render(300);
    QVERIFY(padOfBoard(0)->isFading() && padOfBoard(1)->isFading());
    // Nothing is rendered between this press and the checks, so the cut must show in isPlaying()
    // at once. The focus widget is asked for again in case focus has moved.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QVERIFY(!padOfBoard(0)->isPlaying());
    QVERIFY(!padOfBoard(1)->isPlaying());
}

void TestStopAll::toolbarButtonAndOutputLevel()
{
    auto *button = m_window->findChild<QToolButton *>(QStringLiteral("stopAllButton"));
    QVERIFY(button);
    QCOMPARE(button->toolTip(), QStringLiteral("Stop All (Esc)"));
    QVERIFY(!button->icon().isNull());
    ShowSettings show = m_window->showSettings();
    show.stopAllFadeMs = 0; // no fade: a stop at once
    m_window->setShowSettings(show);
    startBothPads();
    button->click();
    QVERIFY(!padOfBoard(0)->isPlaying());
    QVERIFY(!padOfBoard(1)->isPlaying());

    // The slider sets the output level, in tenths of a dB, within -60..+12.
    auto *slider = m_window->findChild<QSlider *>(QStringLiteral("outputLevelSlider"));
    QVERIFY(slider);
    QCOMPARE(slider->minimum(), -600);
    QCOMPARE(slider->maximum(), 120);
    // In tenths, -65 is -6.5 dB, which must reach both the settings and the label.
    slider->setValue(-65);
    QCOMPARE(m_window->showSettings().outputGainDb, -6.5);
    QCOMPARE(m_window->findChild<QLabel *>(QStringLiteral("outputLevelLabel"))->text(), QStringLiteral("Output -6.5 dB"));
    show = m_window->showSettings();
    // Above the upper limit, so it is held at 12.0 dB and the slider follows to 120. This covers
    // the way from settings to slider, the reverse of the step above.
    show.outputGainDb = 30.0;
    m_window->setShowSettings(show);
    QCOMPARE(m_window->showSettings().outputGainDb, 12.0);
    QCOMPARE(slider->value(), 120);
}

void TestStopAll::stopAllWorksOnALockedDesk()
{
    startBothPads();
    auto *menu = m_window->findChild<QMenu *>(QStringLiteral("settingsMenu"));
    QVERIFY(menu);
    for (QAction *action : menu->actions()) {
        // The action is found by its visible text, so a changed menu label makes the deskLocked()
        // check fail.
        if (action->text() == QStringLiteral("Lock Desk"))
            action->setChecked(true);
    }
    QVERIFY(m_window->deskLocked());
    QVERIFY(!m_window->findChild<QSlider *>(QStringLiteral("outputLevelSlider"))->isEnabled());
    QVERIFY(m_window->findChild<QToolButton *>(QStringLiteral("stopAllButton"))->isEnabled());
    // Sent to the window itself rather than to a focused child. The pads must be fading before any
    // rendering, which needs a fade time above zero.
    QTest::keyClick(m_window, Qt::Key_Escape);
    QVERIFY(padOfBoard(0)->isFading());
    QVERIFY(padOfBoard(1)->isFading());
}

KAVADECK_TEST_MAIN(TestStopAll)
#include "tst_stopall.moc"
