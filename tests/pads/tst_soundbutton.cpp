#include <cmath>

#include <QAudioBuffer>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>

#include "Sandbox.h"
#include "ImageCompare.h"
#include "TestMain.h"
#include "WavWriter.h"
#include "log/EventLog.h"
#include "audio/AudioEngine.h"
#include "audio/AudioPlayer.h"
#include "audio/AudioTap.h"
#include "boards/SoundBoard.h"
#include "pads/ChildLookCache.h"
#include "pads/LoudnessTarget.h"
#include "pads/PadPainting.h"
#include "pads/RepaintClock.h"
#include "pads/SoundButton.h"
#include "pads/WaveformGenerator.h"

// One pad as a model and as a picture: loading files, starting and stopping, loops, counters, the
// waveform and level reactions, what it shows, and that it draws only what changed. The player's
// reports are given to the pad through the player's own signals, so these tests do not depend on
// sound coming out.
class TestSoundButton : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void startsEmpty();
    void childrenMadeLateShowWhatThePadHolds_data();
    void childrenMadeLateShowWhatThePadHolds();
    void contrastColours_data();
    void contrastColours();
    void childGeometry_data();
    void childGeometry();
    void infoLineFitsBesideTheSettingsButton_data();
    void infoLineFitsBesideTheSettingsButton();
    void endWarningFlashesTheBand();
    void padMessageFitsTheTile_data();
    void padMessageFitsTheTile();
    void timeTexts_data();
    void timeTexts();
    void countersFollowDurationAndTicks();
    void ticksOfTheInfoLineLeaveTheLayoutsAbove();

    void emptyPathChangesNothing();
    void missingFileWarnsOnceAndKeepsThePath();
    void newFileClearsTheLoopFlag();
    void manualStartAndStop();
    void endOfMediaFinishesAndStops();
    void loopOffStopsAtTheWrap_data();
    void loopOffStopsAtTheWrap();
    void shortcutTriggersOnlyALoadedPad();
    void playlistEntryPointsOnAnEmptyPad();
    void resetSourceEmptiesThePad();

    void waveformResults();
    void metersBuffersWhilePlaying();
    void metersLevelsFromTheMixerLikeBuffers();
    void toolTipShowsTheLoudness();
    void normalizesToTheProjectTarget();

    void drawsAsTheTileIsDesigned_data();
    void drawsAsTheTileIsDesigned();
    void loopingPadDrawsEachPassAfresh();
    void childrenLookAsTheyPaintThemselves_data();
    void childrenLookAsTheyPaintThemselves();
    void playingOverItsBoardLooksAsLaidLayerByLayer_data();
    void playingOverItsBoardLooksAsLaidLayerByLayer();
    void repaintsOnlyWhatChanged();
    void playingPadDrawsItsChildrenChanges_data();
    void playingPadDrawsItsChildrenChanges();

private:
    QString wav(const QString &name, int durationMs = 500);
    static QStringList logLines();

    kvdtest::Sandbox *m_sandbox = nullptr;
    QTemporaryDir m_dir;
};

using kvdtest::largestDifference;

namespace {

AudioPlayer *playerOf(SoundButton &pad)
{
    return pad.findChild<AudioPlayer *>(QStringLiteral("player"));
}

QPushButton *buttonOf(SoundButton &pad)
{
    pad.ensureChildren();
    return pad.findChild<QPushButton *>(QStringLiteral("button"));
}

template<typename T>
T *child(SoundButton &pad, const char *name)
{
    pad.ensureChildren();
    return pad.findChild<T *>(QLatin1String(name));
}

QAudioBuffer floatBuffer(const kvdtest::AudioData &data)
{
    QAudioFormat format;
    format.setSampleRate(data.sampleRate);
    format.setChannelCount(data.channels);
    format.setSampleFormat(QAudioFormat::Float);
    return QAudioBuffer(QByteArray(reinterpret_cast<const char *>(data.samples.constData()),
                                   data.samples.size() * qsizetype(sizeof(float))),
                        format);
}

bool sameImage(const QImage &a, const QImage &b)
{
    return a.convertToFormat(QImage::Format_ARGB32) == b.convertToFormat(QImage::Format_ARGB32);
}

} // namespace

void TestSoundButton::initTestCase()
{
    // An engine that renders only when asked: no report of the real output reaches the pads here.
    QVERIFY(AudioEngine::createOffline(AudioEngine::Options{}));
}

void TestSoundButton::init()
{
    m_sandbox = new kvdtest::Sandbox;
    // The files here are short: most tests look at other things than the end warning's flash.
    SoundButton::setEndWarningSeconds(0);
}

void TestSoundButton::cleanup()
{
    delete m_sandbox;
    m_sandbox = nullptr;
}

QString TestSoundButton::wav(const QString &name, int durationMs)
{
    const QString path = m_dir.filePath(name);
    if (!QFile::exists(path))
        kvdtest::writeWav(path, kvdtest::sine(440, durationMs, 0.5));
    return path;
}

QStringList TestSoundButton::logLines()
{
    QFile file(logFilePath());
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    QStringList lines;
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (!line.isEmpty())
            lines << QString::fromUtf8(line).section(QLatin1Char('\t'), 1);
    }
    return lines;
}

void TestSoundButton::startsEmpty()
{
    SoundButton pad;
    QCOMPARE(pad.objectName(), QStringLiteral("SoundButton"));
    QCOMPARE(pad.size(), QSize(103, 98));
    QCOMPARE(pad.color(), QColor(80, 80, 80));
    QCOMPARE(pad.shortcutKey(), int(Qt::Key_unknown));
    QPushButton *button = buttonOf(pad);
    QVERIFY(button);
    QVERIFY(button->isCheckable());
    QVERIFY(!button->isEnabled());
    QCOMPARE(button->text(), QStringLiteral("No Sound"));
    QVERIFY(!child<QToolButton>(pad, "settingsButton")->isHidden()); // every pad has its menu
    QVERIFY(child<QToolButton>(pad, "loopButton")->isHidden());
    QVERIFY(child<QLabel>(pad, "infoLabel")->isHidden());
    QVERIFY(child<QLabel>(pad, "shortcutLabel")->isHidden());
    QVERIFY(child<QLabel>(pad, "playlistLabel")->isHidden());
    QCOMPARE(pad.glowLevelDb(), -60.0f);
    QVERIFY(!pad.isRepaintTickActive());
    QVERIFY(!playerOf(pad)); // made with the pad's first file
}

namespace {

// What a pad's children show, one line each.
QStringList childrenShow(SoundButton &pad)
{
    auto *button = child<QPushButton>(pad, "button");
    auto *info = child<QLabel>(pad, "infoLabel");
    auto *shortcut = child<QLabel>(pad, "shortcutLabel");
    auto *playlist = child<QLabel>(pad, "playlistLabel");
    auto *loop = child<QToolButton>(pad, "loopButton");
    auto *settings = child<QToolButton>(pad, "settingsButton");
    const auto shown = [](const QWidget *w) { return w->isHidden() ? QStringLiteral("hidden") : QStringLiteral("shown"); };
    return {QStringLiteral("button %1 %2 \"%3\" %4")
                .arg(button->isChecked() ? QStringLiteral("checked") : QStringLiteral("unchecked"),
                     button->isEnabled() ? QStringLiteral("enabled") : QStringLiteral("disabled"), button->text(),
                     button->palette().color(QPalette::ButtonText).name()),
            QStringLiteral("info %1 \"%2\" %3").arg(shown(info), info->text(), info->palette().color(QPalette::WindowText).name()),
            QStringLiteral("shortcut %1 \"%2\"").arg(shown(shortcut), shortcut->text()),
            QStringLiteral("playlist %1 \"%2\"").arg(shown(playlist), playlist->text()),
            QStringLiteral("loop %1 icon %2").arg(shown(loop)).arg(loop->icon().cacheKey()),
            QStringLiteral("settings %1 icon %2").arg(shown(settings)).arg(settings->icon().cacheKey())};
}

} // namespace

void TestSoundButton::childrenMadeLateShowWhatThePadHolds_data()
{
    QTest::addColumn<QString>("script");
    QTest::newRow("empty") << QString();
    QTest::newRow("file") << QStringLiteral("file");
    QTest::newRow("missing file") << QStringLiteral("missing");
    QTest::newRow("shortcut and colour") << QStringLiteral("key white");
    QTest::newRow("looping") << QStringLiteral("file loop");
    QTest::newRow("times known") << QStringLiteral("file times");
    QTest::newRow("started by its key") << QStringLiteral("file key start");
    QTest::newRow("started and stopped") << QStringLiteral("file start stop");
    QTest::newRow("cleared") << QStringLiteral("file key loop white clear");
    QTest::newRow("swapped with a playing pad") << QStringLiteral("swap");
    QTest::newRow("file swapped away") << QStringLiteral("file loop swap");
}

void TestSoundButton::childrenMadeLateShowWhatThePadHolds()
{
    // A pad of a board never shown makes its children only when it is first shown; whatever was done
    // to it meanwhile (from keys, MIDI, a playlist, a swap), they show it as those of a pad that had
    // them all along.
    QFETCH(QString, script);
    const QString path = wav(QStringLiteral("late.wav"), 2000);
    const QString other = wav(QStringLiteral("other.wav"), 2000);
    const auto run = [&](SoundButton &pad, SoundButton &partner) {
        pad.resize(240, 120);
        partner.resize(240, 120);
        partner.setSource(other);
        partner.setShortcutKey(Qt::Key_B);
        partner.setColor(QColor(20, 160, 90));
        partner.triggerByShortcut();
        for (const QString &word : script.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            if (word == QLatin1String("file")) {
                pad.setSource(path);
            } else if (word == QLatin1String("missing")) {
                pad.setSource(m_dir.filePath(QStringLiteral("gone.wav")));
            } else if (word == QLatin1String("key")) {
                pad.setShortcutKey(Qt::Key_F5);
            } else if (word == QLatin1String("white")) {
                pad.setColor(Qt::white);
            } else if (word == QLatin1String("loop")) {
                pad.setLoop(true);
            } else if (word == QLatin1String("times")) {
                emit playerOf(pad)->durationChanged(65000);
                emit playerOf(pad)->positionChanged(5000);
            } else if (word == QLatin1String("start") || word == QLatin1String("stop")) {
                pad.triggerByShortcut();
            } else if (word == QLatin1String("clear")) {
                pad.clear();
            } else if (word == QLatin1String("swap")) {
                QVERIFY(SoundButton::swapPadContents(&partner, &pad));
            }
        }
    };

    SoundButton early;
    SoundButton earlyPartner;
    early.ensureChildren();
    earlyPartner.ensureChildren();
    run(early, earlyPartner);
    SoundButton late;
    SoundButton latePartner;
    run(late, latePartner);
    QVERIFY(late.findChildren<QWidget *>().isEmpty()); // nothing made yet
    QCOMPARE(late.isPlaying(), early.isPlaying());
    QCOMPARE(late.infoText(), early.infoText());
    QCOMPARE(childrenShow(late), childrenShow(early));
    QCOMPARE(childrenShow(latePartner), childrenShow(earlyPartner));
    late.uncheckButton();
    early.uncheckButton();
    latePartner.uncheckButton();
    earlyPartner.uncheckButton();
}

void TestSoundButton::contrastColours_data()
{
    QTest::addColumn<QColor>("color");
    QTest::addColumn<QColor>("text");
    QTest::addColumn<QString>("icon");

    QTest::newRow("white pad: black") << QColor(255, 255, 255) << QColor(Qt::black) << QStringLiteral(":/icon/settings");
    QTest::newRow("grey default: white") << QColor(80, 80, 80) << QColor(Qt::white)
                                         << QStringLiteral(":/icon/settings-white");
    QTest::newRow("luma 141000: black") << QColor(141, 141, 141) << QColor(Qt::black)
                                        << QStringLiteral(":/icon/settings");
    QTest::newRow("luma 140000: white") << QColor(140, 140, 140) << QColor(Qt::white)
                                        << QStringLiteral(":/icon/settings-white");
    QTest::newRow("yellow: black") << QColor(255, 255, 0) << QColor(Qt::black) << QStringLiteral(":/icon/settings");
}

void TestSoundButton::contrastColours()
{
    QFETCH(QColor, color);
    QFETCH(QColor, text);
    QFETCH(QString, icon);

    SoundButton pad;
    pad.setColor(Qt::red); // from another colour, so every refresh has to happen
    pad.setSource(wav(QStringLiteral("tone.wav")));
    pad.setShortcutKey(Qt::Key_A);
    pad.setColor(color);
    pad.setColor(QColor()); // an invalid colour is ignored
    QCOMPARE(pad.color(), color);

    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        QCOMPARE(buttonOf(pad)->palette().color(group, QPalette::ButtonText), text);
        QCOMPARE(child<QLabel>(pad, "infoLabel")->palette().color(group, QPalette::WindowText), text);
        QCOMPARE(child<QLabel>(pad, "shortcutLabel")->palette().color(group, QPalette::WindowText), text);
    }
    // Colours come from palettes, not style sheets: a style sheet per widget costs every pad of a show.
    for (const QWidget *widget : pad.findChildren<QWidget *>())
        QVERIFY2(widget->styleSheet().isEmpty(), qPrintable(widget->objectName()));

    const QImage shown = child<QToolButton>(pad, "settingsButton")->icon().pixmap(24, 24).toImage();
    const QImage wanted = QImage(icon).scaled(24, 24);
    QVERIFY(!wanted.isNull());
    QVERIFY(sameImage(shown, wanted));

    // The loop icon: every pixel that is not transparent has the contrast colour.
    const QImage loop = child<QToolButton>(pad, "loopButton")->icon().pixmap(24, 24).toImage();
    int opaque = 0;
    for (int y = 0; y < loop.height(); ++y) {
        for (int x = 0; x < loop.width(); ++x) {
            const QColor c = loop.pixelColor(x, y);
            if (c.alpha() == 0)
                continue;
            ++opaque;
            QCOMPARE(QColor(c.red(), c.green(), c.blue()), text);
        }
    }
    QVERIFY(opaque > 20);
}

void TestSoundButton::childGeometry_data()
{
    QTest::addColumn<QSize>("size");
    QTest::newRow("initial 103 x 98") << QSize(103, 98);
    QTest::newRow("200 x 150") << QSize(200, 150);
}

void TestSoundButton::childGeometry()
{
    QFETCH(QSize, size);
    SoundButton pad;
    pad.resize(size);
    pad.show();
    QVERIFY(QTest::qWaitForWindowExposed(&pad));
    const int w = size.width();
    const int h = size.height();
    // The settings button in the tile's lower right corner, the info line beside it, never under it.
    const QRect gear = child<QToolButton>(pad, "settingsButton")->geometry();
    QCOMPARE(gear, QRect(w - 44, h - 44, 30, 30));
    QCOMPARE(child<QLabel>(pad, "shortcutLabel")->geometry(), QRect(w - 90, 25, 30, 30));
    const QRect info = child<QLabel>(pad, "infoLabel")->geometry();
    QCOMPARE(info.left(), 18);
    QCOMPARE(info.bottom(), gear.bottom());
    QVERIFY(info.right() < gear.left());
    QCOMPARE(child<QToolButton>(pad, "loopButton")->geometry(), QRect(w - 60, 25, 30, 30));
    QCOMPARE(child<QLabel>(pad, "playlistLabel")->geometry(), QRect(15, 12, 70, 24));
    QCOMPARE(buttonOf(pad)->geometry(), QRect(0, 0, w, h));
    if (size == QSize(103, 98))
        QCOMPARE(child<QLabel>(pad, "shortcutLabel")->pos(), QPoint(13, 25));
}

void TestSoundButton::infoLineFitsBesideTheSettingsButton_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<qint64>("position");
    QTest::addColumn<int>("lines");
    QTest::newRow("wide pad, one line") << QSize(420, 140) << qint64(2000) << 1;
    // What a 5 x 5 board gives a pad in a 1280 x 800 window, in the last ten seconds (tenths).
    QTest::newRow("5 x 5 in 1280 x 800, tenths") << QSize(244, 118) << qint64(3895000) << 2;
}

void TestSoundButton::infoLineFitsBesideTheSettingsButton()
{
    QFETCH(QSize, size);
    QFETCH(qint64, position);
    QFETCH(int, lines);
    SoundButton pad;
    pad.resize(size);
    pad.setSource(wav(QStringLiteral("fits.wav")));
    pad.show();
    QVERIFY(QTest::qWaitForWindowExposed(&pad));
    emit playerOf(pad)->durationChanged(3900000); // 65 minutes: the widest minutes a show has
    emit playerOf(pad)->positionChanged(position);
    QLabel *info = child<QLabel>(pad, "infoLabel");
    const QStringList shown = info->text().split(QLatin1Char('\n'));
    QCOMPARE(shown.size(), lines);
    const QFontMetrics metrics(info->font());
    for (const QString &line : shown)
        QVERIFY2(metrics.horizontalAdvance(line) <= info->width(), qPrintable(line));
    QVERIFY(info->font().pointSize() >= 8);
    QVERIFY(metrics.height() * lines <= info->height());
    const QRect gear = child<QToolButton>(pad, "settingsButton")->geometry();
    QVERIFY(!info->geometry().intersects(gear));
    QVERIFY(padTileRect(QRectF(pad.rect())).contains(QRectF(info->geometry())));
    QVERIFY(padTileRect(QRectF(pad.rect())).contains(QRectF(gear)));
}

// The info line's text changes every second while a pad plays: that must not ask the layouts above
// the pad for room, or the board and the window around it are laid out and drawn again each time.
void TestSoundButton::ticksOfTheInfoLineLeaveTheLayoutsAbove()
{
    struct LayoutRequests : QObject
    {
        int count = 0;
        bool eventFilter(QObject *, QEvent *event) override
        {
            count += event->type() == QEvent::LayoutRequest ? 1 : 0;
            return false;
        }
    };
    QWidget board;
    auto *grid = new QGridLayout(&board);
    auto *pad = new SoundButton;
    grid->addWidget(pad, 0, 0);
    board.resize(420, 140);
    pad->setSource(wav(QStringLiteral("ticks.wav")));
    board.show();
    QVERIFY(QTest::qWaitForWindowExposed(&board));
    QTRY_VERIFY(pad->isWaveformReady()); // the file's own length is known: the one given here stays
    emit playerOf(*pad)->durationChanged(600000);
    emit playerOf(*pad)->positionChanged(1000);
    QLabel *info = child<QLabel>(*pad, "infoLabel");
    QCoreApplication::sendPostedEvents();
    const QRect placed = info->geometry();
    LayoutRequests requests;
    board.installEventFilter(&requests);
    pad->installEventFilter(&requests);
    // Over a minute of seconds, and its font made smaller and back as a narrower text would.
    for (int second = 2; second < 70; ++second) {
        const QString before = info->text();
        emit playerOf(*pad)->positionChanged(second * 1000);
        QVERIFY2(info->text() != before, qPrintable(info->text()));
        QCoreApplication::sendPostedEvents();
    }
    QFont font = info->font();
    font.setPointSize(font.pointSize() - 1);
    info->setFont(font);
    font.setPointSize(font.pointSize() + 1);
    info->setFont(font);
    QCoreApplication::sendPostedEvents();
    QCOMPARE(requests.count, 0);
    QCOMPARE(info->geometry(), placed);
}

void TestSoundButton::timeTexts_data()
{
    QTest::addColumn<qint64>("ms");
    QTest::addColumn<QString>("text");
    QTest::newRow("zero") << qint64(0) << QStringLiteral("00:00");
    QTest::newRow("below a second") << qint64(999) << QStringLiteral("00:00");
    QTest::newRow("a minute and a second") << qint64(61000) << QStringLiteral("01:01");
    QTest::newRow("99:59") << qint64(5999000) << QStringLiteral("99:59");
    QTest::newRow("100 minutes in full") << qint64(6000000) << QStringLiteral("100:00");
    QTest::newRow("1000 minutes") << qint64(60059000) << QStringLiteral("1000:59");
}

void TestSoundButton::timeTexts()
{
    QFETCH(qint64, ms);
    QFETCH(QString, text);
    QCOMPARE(padTimeText(ms), text);
}

void TestSoundButton::countersFollowDurationAndTicks()
{
    SoundButton pad;
    pad.setSource(wav(QStringLiteral("tone.wav")));
    pad.resize(400, 120); // wide enough for the info line on one line
    QLabel *info = child<QLabel>(pad, "infoLabel");

    emit playerOf(pad)->durationChanged(6001500); // rounded up: 100:02
    QCOMPARE(pad.durationSeconds(), 6002);
    QCOMPARE(info->text(), QStringLiteral("Dur.: 100:02 | In: 00:00 | Out: 100:02"));
    QVERIFY(info->isVisibleTo(&pad));

    emit playerOf(pad)->positionChanged(2100);
    QCOMPARE(info->text(), QStringLiteral("Dur.: 100:02 | In: 00:02 | Out: 100:00"));

    // In the last ten seconds "Out" shows tenths; a position past the end counts as the end.
    emit playerOf(pad)->durationChanged(10000);
    emit playerOf(pad)->positionChanged(1050);
    QCOMPARE(info->text(), QStringLiteral("Dur.: 00:10 | In: 00:01 | Out: 00:09.0"));
    emit playerOf(pad)->positionChanged(12000);
    QCOMPARE(pad.remainingSeconds(), 0);
    QCOMPARE(pad.elapsedSeconds(), 10);
    QCOMPARE(info->text(), QStringLiteral("Dur.: 00:10 | In: 00:10 | Out: 00:00"));
}

void TestSoundButton::emptyPathChangesNothing()
{
    SoundButton pad;
    const QString path = wav(QStringLiteral("kept.wav"));
    pad.setSource(path);
    pad.setSource(QString());
    QCOMPARE(pad.filePath(), path);
    QVERIFY(pad.hasMedia());
    QCOMPARE(buttonOf(pad)->text(), QStringLiteral("kept"));
    QCOMPARE(playerOf(pad)->source(), QUrl::fromLocalFile(path));
}

void TestSoundButton::missingFileWarnsOnceAndKeepsThePath()
{
    SoundButton pad;
    const QString missing = m_dir.filePath(QStringLiteral("gone.take2.wav"));
    pad.setSource(missing);
    QCOMPARE(logLines(), QStringList{QStringLiteral("[Warning]\tAudio file missing \"%1\"").arg(missing)});
    QCOMPARE(pad.filePath(), missing);
    QVERIFY(!pad.hasMedia());
    QVERIFY(!buttonOf(pad)->isEnabled());
    QCOMPARE(buttonOf(pad)->text(), QStringLiteral("gone"));
    QVERIFY(!playerOf(pad) || playerOf(pad)->source().isEmpty()); // nothing loaded
    QVERIFY(!child<QToolButton>(pad, "settingsButton")->isHidden()); // every pad has its menu

    // A file that exists afterwards makes the pad playable.
    const QString present = wav(QStringLiteral("here.wav"));
    pad.setSource(present);
    QVERIFY(pad.hasMedia());
    QVERIFY(buttonOf(pad)->isEnabled());
    QCOMPARE(buttonOf(pad)->text(), QStringLiteral("here"));
    QCOMPARE(playerOf(pad)->source(), QUrl::fromLocalFile(present));
    QVERIFY(!child<QToolButton>(pad, "settingsButton")->isHidden());
    QCOMPARE(logLines().size(), 1);
}

void TestSoundButton::newFileClearsTheLoopFlag()
{
    SoundButton pad;
    pad.setLoop(true); // before a file: flag set, indicator hidden
    QVERIFY(pad.isLooping());
    QVERIFY(child<QToolButton>(pad, "loopButton")->isHidden());
    pad.setSource(wav(QStringLiteral("a.wav")));
    pad.setLoop(true);
    QCOMPARE(playerOf(pad)->loops(), int(QMediaPlayer::Infinite));
    QVERIFY(!child<QToolButton>(pad, "loopButton")->isHidden());

    pad.setSource(wav(QStringLiteral("b.wav")));
    QVERIFY(!pad.isLooping());
    QCOMPARE(playerOf(pad)->loops(), int(QMediaPlayer::Once));
    QVERIFY(child<QToolButton>(pad, "loopButton")->isHidden());
}

void TestSoundButton::manualStartAndStop()
{
    SoundButton pad;
    const QString path = wav(QStringLiteral("manual.wav"));
    pad.setSource(path);
    QSignalSpy stopped(&pad, &SoundButton::audioPlaybackStopped);
    QSignalSpy finished(&pad, &SoundButton::audioPlaybackFinished);

    QTest::mouseClick(buttonOf(pad), Qt::LeftButton);
    QVERIFY(buttonOf(pad)->isChecked());
    QCOMPARE(playerOf(pad)->playbackState(), QMediaPlayer::PlayingState);
    QVERIFY(pad.isPlaying());

    QTest::mouseClick(buttonOf(pad), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(stopped.count(), 1, 5000);
    QVERIFY(!buttonOf(pad)->isChecked());
    QCOMPARE(playerOf(pad)->playbackState(), QMediaPlayer::StoppedState);
    QCOMPARE(finished.count(), 0);
    QCOMPARE(logLines(), (QStringList{QStringLiteral("[Info]\tStart playing \"%1\"").arg(path),
                                      QStringLiteral("[Info]\tPlayer manually stopped \"%1\"").arg(path)}));
}

void TestSoundButton::endOfMediaFinishesAndStops()
{
    SoundButton pad;
    const QString path = wav(QStringLiteral("ends.wav"));
    pad.setSource(path);
    QTest::mouseClick(buttonOf(pad), Qt::LeftButton);
    QSignalSpy stopped(&pad, &SoundButton::audioPlaybackStopped);
    QSignalSpy finished(&pad, &SoundButton::audioPlaybackFinished);

    emit playerOf(pad)->mediaStatusChanged(QMediaPlayer::EndOfMedia);
    playerOf(pad)->stop(); // as a player does after the end of its media
    QCOMPARE(finished.count(), 1);
    QCOMPARE(stopped.count(), 1);
    QVERIFY(!buttonOf(pad)->isChecked());
    QCOMPARE(logLines().last(), QStringLiteral("[Info]\tSong ended normally \"%1\"").arg(path));
    QCOMPARE(logLines().size(), 2);
}

void TestSoundButton::loopOffStopsAtTheWrap_data()
{
    QTest::addColumn<bool>("switchOff");
    QTest::addColumn<qint64>("duration");
    QTest::addColumn<qint64>("before");
    QTest::addColumn<qint64>("after");
    QTest::addColumn<bool>("stops");

    QTest::newRow("loop off: the wrap stops it") << true << qint64(1000) << qint64(850) << qint64(30) << true;
    QTest::newRow("loop on: the wrap goes on") << false << qint64(1000) << qint64(850) << qint64(30) << false;
    QTest::newRow("a seek back is no wrap") << true << qint64(1000) << qint64(700) << qint64(30) << false;
    QTest::newRow("not back at the start") << true << qint64(1000) << qint64(850) << qint64(200) << false;
    QTest::newRow("no duration: no wrap") << true << qint64(0) << qint64(850) << qint64(30) << false;
}

void TestSoundButton::loopOffStopsAtTheWrap()
{
    QFETCH(bool, switchOff);
    QFETCH(qint64, duration);
    QFETCH(qint64, before);
    QFETCH(qint64, after);
    QFETCH(bool, stops);

    SoundButton pad;
    pad.setSource(wav(QStringLiteral("loop.wav")));
    pad.setLoop(true);
    AudioPlayer *player = playerOf(pad);
    emit player->durationChanged(duration);
    QTest::mouseClick(buttonOf(pad), Qt::LeftButton);
    QCOMPARE(player->playbackState(), QMediaPlayer::PlayingState);
    if (switchOff) {
        pad.setLoop(false);
        QCOMPARE(player->loops(), int(QMediaPlayer::Once));
        QVERIFY(child<QToolButton>(pad, "loopButton")->isHidden());
    }
    QSignalSpy stopped(&pad, &SoundButton::audioPlaybackStopped);
    emit player->positionChanged(before);
    emit player->positionChanged(after);

    QCOMPARE(stopped.count(), stops ? 1 : 0);
    QCOMPARE(player->playbackState(), stops ? QMediaPlayer::StoppedState : QMediaPlayer::PlayingState);
    QCOMPARE(buttonOf(pad)->isChecked(), !stops);
    const float progress = duration > 0 ? float(after) / float(duration) : 0.0f;
    QCOMPARE(pad.progress(), stops ? 0.0f : progress);
}

void TestSoundButton::shortcutTriggersOnlyALoadedPad()
{
    SoundButton pad;
    pad.setShortcutKey(Qt::Key_F5);
    QCOMPARE(child<QLabel>(pad, "shortcutLabel")->text(), QStringLiteral("F5"));
    QVERIFY(!child<QLabel>(pad, "shortcutLabel")->isHidden());

    pad.triggerByShortcut(); // empty pad: nothing starts, nothing is logged
    QVERIFY(!buttonOf(pad)->isChecked());
    QVERIFY(!pad.isPlaying());
    QVERIFY(!playerOf(pad)); // nothing to start: no player made for it
    QVERIFY(logLines().isEmpty());

    pad.setSource(wav(QStringLiteral("key.wav")));
    pad.triggerByShortcut();
    QVERIFY(buttonOf(pad)->isChecked());
    QCOMPARE(playerOf(pad)->playbackState(), QMediaPlayer::PlayingState);
    pad.triggerByShortcut();
    QVERIFY(!buttonOf(pad)->isChecked());
    QCOMPARE(playerOf(pad)->playbackState(), QMediaPlayer::StoppedState);

    pad.setShortcutKey(Qt::Key_unknown);
    QVERIFY(child<QLabel>(pad, "shortcutLabel")->isHidden());
    QVERIFY(child<QLabel>(pad, "shortcutLabel")->text().isEmpty());
}

void TestSoundButton::playlistEntryPointsOnAnEmptyPad()
{
    SoundButton pad;
    pad.startFromPlaylist();
    QVERIFY(!pad.isPlaying());
    QVERIFY(!playerOf(pad)); // nothing to start: no player made for it

    // A loaded pad plays from the playlist without checking its button or writing a line.
    pad.setSource(wav(QStringLiteral("list.wav")));
    pad.startFromPlaylist();
    QCOMPARE(playerOf(pad)->playbackState(), QMediaPlayer::PlayingState);
    QVERIFY(!buttonOf(pad)->isChecked());
    QVERIFY(logLines().isEmpty());
    pad.stopFromPlaylist();
    QCOMPARE(playerOf(pad)->playbackState(), QMediaPlayer::StoppedState);

    pad.updatePlaylistLabel(); // no board: no badge
    QVERIFY(child<QLabel>(pad, "playlistLabel")->isHidden());
}

void TestSoundButton::resetSourceEmptiesThePad()
{
    SoundButton pad;
    pad.setColor(Qt::white);
    pad.setShortcutKey(Qt::Key_B);
    pad.setSource(wav(QStringLiteral("reset.wav")));
    pad.setLoop(true);
    emit playerOf(pad)->durationChanged(4000);
    emit playerOf(pad)->positionChanged(1000);
    QTest::mouseClick(buttonOf(pad), Qt::LeftButton);

    pad.resetSource();
    QVERIFY(pad.filePath().isEmpty());
    QVERIFY(!pad.hasMedia());
    QCOMPARE(pad.progress(), 0.0f);
    QCOMPARE(pad.durationSeconds(), 0);
    QVERIFY(!buttonOf(pad)->isChecked());
    QVERIFY(!buttonOf(pad)->isEnabled());
    QCOMPARE(buttonOf(pad)->text(), QStringLiteral("No Sound"));
    QVERIFY(playerOf(pad)->source().isEmpty());
    QCOMPARE(playerOf(pad)->playbackState(), QMediaPlayer::StoppedState);
    QVERIFY(!child<QToolButton>(pad, "settingsButton")->isHidden()); // every pad has its menu
    QVERIFY(child<QToolButton>(pad, "loopButton")->isHidden());
    QVERIFY(child<QLabel>(pad, "infoLabel")->isHidden());
    // Loop flag, shortcut and colour stay.
    QVERIFY(pad.isLooping());
    QCOMPARE(pad.shortcutKey(), int(Qt::Key_B));
    QCOMPARE(pad.color(), QColor(Qt::white));
}

void TestSoundButton::waveformResults()
{
    SoundButton pad;
    const QString first = wav(QStringLiteral("first.wav"));
    const QString second = wav(QStringLiteral("second.wav"));
    const QList<float> shape(220, 0.5f);

    pad.setSource(first);
    auto *generator = child<WaveformGenerator>(pad, "waveformGenerator");
    pad.setSource(second);
    emit generator->waveformReady(first, shape); // a result for a file the pad no longer holds
    QVERIFY(!pad.isWaveformReady());
    QVERIFY(pad.waveform().isEmpty());
    emit generator->waveformError(first, QStringLiteral("late"));
    QVERIFY(!pad.isWaveformError());

    emit generator->waveformError(second, QStringLiteral("Could not determine type of stream."));
    QVERIFY(pad.isWaveformError());
    emit generator->waveformReady(second, shape);
    QVERIFY(pad.isWaveformReady());
    QVERIFY(!pad.isWaveformError());
    QCOMPARE(pad.waveform(), shape);

    // Ready but empty: nothing to draw, and no codec message either.
    emit generator->waveformReady(second, {});
    QVERIFY(!pad.isWaveformReady());
    QVERIFY(!pad.isWaveformError());

    // Loading a file clears the old waveform at once.
    emit generator->waveformReady(second, shape);
    pad.setSource(first);
    QVERIFY(!pad.isWaveformReady());
    QVERIFY(pad.waveform().isEmpty());
}

void TestSoundButton::metersBuffersWhilePlaying()
{
    SoundButton pad;
    pad.setSource(wav(QStringLiteral("meter.wav")));
    auto *tap = child<AudioTap>(pad, "bufferOutput");
    QStringList order;
    QList<QVariantList> values;
    connect(&pad, &SoundButton::audioLevelChanged, this, [&](float l, float r) {
        order << QStringLiteral("level");
        values << QVariantList{l, r};
    });
    connect(&pad, &SoundButton::audioPeakChanged, this, [&](float l, float r) {
        order << QStringLiteral("peak");
        values << QVariantList{l, r};
    });
    connect(&pad, &SoundButton::audioClipChanged, this, [&](bool l, bool r) {
        order << QStringLiteral("clip");
        values << QVariantList{l, r};
    });

    const QAudioBuffer square = floatBuffer(kvdtest::square(441, 20, 1.0));
    emit tap->audioBufferReceived(square); // not playing: not measured
    QVERIFY(order.isEmpty());

    QTest::mouseClick(buttonOf(pad), Qt::LeftButton);
    emit tap->audioBufferReceived(square);
    QCOMPARE(order, (QStringList{QStringLiteral("level"), QStringLiteral("peak"), QStringLiteral("clip")}));
    QCOMPARE(values.at(0), (QVariantList{0.0f, 0.0f}));
    QCOMPARE(values.at(1), (QVariantList{0.0f, 0.0f}));
    QCOMPARE(values.at(2), (QVariantList{true, true}));
    QCOMPARE(pad.glowLevelDb(), 0.0f);

    // A quiet mono buffer: both sides alike, smoothed levels fall by 12 %, the glow by 10 %.
    emit tap->audioBufferReceived(floatBuffer(kvdtest::silence(20, 1)));
    QCOMPARE(values.size(), 6);
    const float smoothed = 0.12f * -100.0f;
    QVERIFY(qAbs(values.at(3).at(0).toFloat() - smoothed) < 1e-3f);
    QCOMPARE(values.at(3).at(0), values.at(3).at(1));
    QCOMPARE(values.at(4), (QVariantList{-100.0f, -100.0f}));
    QCOMPARE(values.at(5), (QVariantList{false, false}));
    QVERIFY(qAbs(pad.glowLevelDb() - 0.1f * smoothed) < 1e-3f);

    // An integer buffer is not measured.
    QAudioFormat int16;
    int16.setSampleRate(48000);
    int16.setChannelCount(2);
    int16.setSampleFormat(QAudioFormat::Int16);
    emit tap->audioBufferReceived(QAudioBuffer(QByteArray(960, '\x10'), int16));
    QCOMPARE(values.size(), 6);
}

void TestSoundButton::metersLevelsFromTheMixerLikeBuffers()
{
    // The same three stretches once as buffers the pad measures and once as levels the mixer
    // measured: the same smoothed levels and glow; the report holds the loudest block's peak and
    // any block's clip.
    const QList<kvdtest::AudioData> stretches{kvdtest::stereoConstant(0.5f, 1.0f, 10),
                                              kvdtest::stereoConstant(0.01f, 0.02f, 10),
                                              kvdtest::stereoConstant(0.001f, 0.3f, 10)};
    SoundButton byBuffers, byLevels;
    QList<BufferLevels> blocks;
    for (SoundButton *pad : {&byBuffers, &byLevels}) {
        pad->setSource(wav(QStringLiteral("levels.wav")));
        QTest::mouseClick(buttonOf(*pad), Qt::LeftButton);
    }
    for (const kvdtest::AudioData &stretch : stretches) {
        emit child<AudioTap>(byBuffers, "bufferOutput")->audioBufferReceived(floatBuffer(stretch));
        BufferLevels levels;
        QVERIFY(measureFloatSamples(stretch.samples.constData(), stretch.frames(), 2, &levels));
        blocks << levels;
    }
    QList<QVariantList> level, peak, clip;
    connect(&byLevels, &SoundButton::audioLevelChanged, this, [&](float l, float r) { level << QVariantList{l, r}; });
    connect(&byLevels, &SoundButton::audioPeakChanged, this, [&](float l, float r) { peak << QVariantList{l, r}; });
    connect(&byLevels, &SoundButton::audioClipChanged, this, [&](bool l, bool r) { clip << QVariantList{l, r}; });
    emit child<AudioTap>(byLevels, "bufferOutput")->levelsReceived(blocks);
    QCOMPARE(level.size(), 1);
    QCOMPARE(peak.size(), 1);
    QCOMPARE(clip, (QList<QVariantList>{QVariantList{false, true}}));
    QVERIFY(qAbs(peak.at(0).at(0).toFloat() - blocks.at(0).leftDb) < 1e-4f);
    QVERIFY(qAbs(peak.at(0).at(1).toFloat() - 0.0f) < 1e-4f);
    QCOMPARE(byLevels.glowLevelDb(), byBuffers.glowLevelDb());
    QSignalSpy again(&byBuffers, &SoundButton::audioLevelChanged);
    emit child<AudioTap>(byBuffers, "bufferOutput")->audioBufferReceived(floatBuffer(stretches.at(2)));
    // A fourth stretch moves both pads alike, so their smoothed levels agreed before it.
    emit child<AudioTap>(byLevels, "bufferOutput")->levelsReceived({blocks.at(2)});
    QCOMPARE(level.size(), 2);
    QCOMPARE(again.size(), 1);
    QCOMPARE(level.at(1).at(0).toFloat(), again.at(0).at(0).toFloat());
    QCOMPARE(level.at(1).at(1).toFloat(), again.at(0).at(1).toFloat());

    // A pad at rest measures nothing.
    QTest::mouseClick(buttonOf(byLevels), Qt::LeftButton);
    const int seen = int(level.size());
    emit child<AudioTap>(byLevels, "bufferOutput")->levelsReceived(blocks);
    QCOMPARE(int(level.size()), seen);
}

void TestSoundButton::toolTipShowsTheLoudness()
{
    // A 1 kHz tone at -23 dBFS on both channels is -23 LUFS; its sine peaks at -23 dBTP.
    const QString path = m_dir.filePath(QStringLiteral("loudness.wav"));
    QVERIFY(kvdtest::writeWav(path, kvdtest::sine(1000, 3000, std::pow(10.0, -23.0 / 20.0)),
                              kvdtest::SampleFormat::Float32));
    SoundButton pad;
    pad.setSource(path);
    QCOMPARE(pad.toolTip(), QStringLiteral("loudness.wav")); // not measured yet
    QTRY_VERIFY_WITH_TIMEOUT(pad.loudness().measured, 10000);
    QCOMPARE(pad.toolTip(), QStringLiteral("loudness.wav\nLoudness: -23.0 LUFS, range 0.0 LU, true peak -23.0 dBTP"));
}

void TestSoundButton::normalizesToTheProjectTarget()
{
    // A tone 6 dB hotter than -23 LUFS: normalised to -23 it gets -6 dB; to -14 it would need +3 dB,
    // but its true peak (-17 dBTP) allows all of it; off, nothing.
    const QString path = m_dir.filePath(QStringLiteral("hot.wav"));
    QVERIFY(kvdtest::writeWav(path, kvdtest::sine(1000, 3000, std::pow(10.0, -17.0 / 20.0)),
                              kvdtest::SampleFormat::Float32));
    SoundButton pad;
    pad.setSource(path);
    QTRY_VERIFY_WITH_TIMEOUT(pad.loudness().measured, 10000);
    QCOMPARE(pad.normalizationDb(), 0.0);
    LoudnessTarget::instance()->setLufs(-23.0);
    QVERIFY(qAbs(pad.normalizationDb() + 6.0) < 0.1);
    QVERIFY2(pad.toolTip().endsWith(QStringLiteral("\nNormalized to -23 LUFS: -6.0 dB")), qPrintable(pad.toolTip()));
    LoudnessTarget::instance()->setLufs(-14.0);
    QVERIFY(qAbs(pad.normalizationDb() - 3.0) < 0.1);
    LoudnessTarget::instance()->setLufs(qQNaN());
    QCOMPARE(pad.normalizationDb(), 0.0);
    QVERIFY(!pad.toolTip().contains(QStringLiteral("Normalized")));

    // A pad loaded while the target is on gets its gain once its file is measured.
    LoudnessTarget::instance()->setLufs(-23.0);
    SoundButton later;
    later.setSource(path);
    QCOMPARE(later.normalizationDb(), 0.0);
    QTRY_VERIFY_WITH_TIMEOUT(qAbs(later.normalizationDb() + 6.0) < 0.1, 10000);
    LoudnessTarget::instance()->setLufs(qQNaN());
}

namespace {

struct Look {
    QColor color;
    bool playing = false;
    float glowDb = -60.0f;
    float progress = 0.0f;
    QList<float> waveform;
    bool codecError = false;
};

// The pad's picture drawn step by step as the pad is meant to look, without any caching.
QImage referencePicture(const QSize &size, const Look &look, const QFont &font)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(30, 60, 90));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r0 = QRectF(QPointF(0, 0), QSizeF(size)).adjusted(12, 12, -12, -12);
    const QRectF r1 = r0.adjusted(-10, -10, 10, 10);
    p.setPen(Qt::NoPen);
    if (look.playing) {
        const float L = look.glowDb;
        const auto layer = [&](const QRectF &r, float factor, int full) {
            QColor c = look.color;
            c.setAlpha(int(std::clamp(factor, 0.0f, 1.0f) * full));
            p.setBrush(c);
            p.drawRoundedRect(r, 8, 8);
        };
        layer(r1.adjusted(2, 2, -2, -2), (L + 30) / 18, 90);
        layer(r1.adjusted(-3, -3, 3, 3), (L + 12) / 6, 50);
        layer(r1.adjusted(-4, -4, 4, 4), (L + 6) / 6, 20);
    }
    p.setBrush(look.color);
    p.drawRoundedRect(r0, 12, 12);
    QPainterPath clip;
    clip.addRoundedRect(r0, 12, 12);
    p.setClipPath(clip);
    if (look.progress > 0) {
        p.setBrush(QColor(0, 0, 0, 70));
        p.drawRect(QRectF(r0.left(), r0.top(), r0.width() * look.progress, r0.height()));
    }
    if (!look.waveform.isEmpty()) {
        p.setPen(QPen(QColor(255, 255, 255, 80), 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
        const int n = int(look.waveform.size());
        for (int i = 0; i < n; ++i) {
            const qreal x = r0.left() + i * (r0.width() / n);
            const qreal half = look.waveform.at(i) * r0.height() * 0.35;
            p.drawLine(QPointF(x, r0.center().y() - half), QPointF(x, r0.center().y() + half));
        }
    } else if (look.codecError) {
        // Set to fit the tile (its layout is checked on its own below).
        const PadMessageLayout message = layoutPadMessage(QStringLiteral("AUDIO CODEC NOT AVAILABLE"), font, r0);
        p.setFont(message.font);
        p.setPen(look.color.lightness() > 140 ? Qt::black : Qt::white);
        p.drawText(message.rect, Qt::AlignCenter | Qt::TextWordWrap, message.text);
    }
    return image;
}

ChildLookCache *childLooksOf(SoundButton &pad)
{
    pad.ensureChildren();
    return pad.findChild<ChildLookCache *>(QStringLiteral("childLooks"));
}

QImage picture(SoundButton &pad, QWidget::RenderFlags flags)
{
    QImage image(pad.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(30, 60, 90));
    pad.render(&image, QPoint(), QRegion(), flags);
    return image;
}

// The pad alone: neither its children nor their pictures.
QImage padPicture(SoundButton &pad)
{
    ChildLookCache *looks = childLooksOf(pad);
    const bool cached = looks->isEnabled();
    looks->setEnabled(false);
    const QImage image = picture(pad, QWidget::RenderFlags());
    looks->setEnabled(cached);
    return image;
}


} // namespace

void TestSoundButton::padMessageFitsTheTile_data()
{
    QTest::addColumn<QSize>("pad");
    QTest::newRow("wide pad") << QSize(400, 160);
    QTest::newRow("5 x 5 in 1280 x 800") << QSize(244, 118);
    QTest::newRow("initial size") << QSize(103, 98);
    QTest::newRow("10 x 10 in 1280 x 800") << QSize(122, 59);
}

void TestSoundButton::padMessageFitsTheTile()
{
    QFETCH(QSize, pad);
    const QRectF tile = padTileRect(QRectF(QPointF(0, 0), QSizeF(pad)));
    const QString message = QStringLiteral("AUDIO CODEC NOT AVAILABLE");
    const PadMessageLayout layout = layoutPadMessage(message, QFont(), tile);
    QVERIFY(tile.contains(layout.rect));
    QVERIFY(layout.rect.top() > tile.center().y()); // under the file's name
    QVERIFY(layout.font.pointSize() >= 7 && layout.font.pointSize() <= 10);
    const QRectF used = QFontMetricsF(layout.font).boundingRect(layout.rect, Qt::AlignCenter | Qt::TextWordWrap,
                                                                layout.text);
    QVERIFY2(layout.rect.adjusted(-0.5, -0.5, 0.5, 0.5).contains(used) || layout.text != message,
             qPrintable(QStringLiteral("%1 in %2 x %3").arg(layout.text).arg(layout.rect.width()).arg(layout.rect.height())));
    if (layout.text != message) // cut short only where nothing else fits, and then it says so
        QVERIFY(layout.text.endsWith(QChar(0x2026)));
    if (pad.width() >= 244)
        QCOMPARE(layout.text, message);
}

void TestSoundButton::endWarningFlashesTheBand()
{
    SoundButton::setEndWarningSeconds(SoundButton::DefaultEndWarningSeconds);
    SoundButton pad;
    pad.resize(160, 120);
    pad.setSource(wav(QStringLiteral("flash.wav")));
    emit playerOf(pad)->durationChanged(20000);
    QTest::mouseClick(buttonOf(pad), Qt::LeftButton);

    emit playerOf(pad)->positionChanged(10000); // 10 s left: no warning yet
    QVERIFY(!pad.isEndWarningFlashLit());
    const QImage plain = padPicture(pad);
    emit playerOf(pad)->positionChanged(15100); // 4.9 s left: lit
    QVERIFY(pad.isEndWarningFlashLit());
    const QImage lit = padPicture(pad);
    emit playerOf(pad)->positionChanged(15300); // 4.7 s left: the next phase is dark
    QVERIFY(!pad.isEndWarningFlashLit());
    const QImage dark = padPicture(pad);
    // The lit band stands out from the dark phase, which looks as the band always does.
    QVERIFY(largestDifference(lit, dark) > 60);
    QVERIFY(largestDifference(dark, plain) < 40);

    // A looping pad does not end: no warning.
    emit playerOf(pad)->positionChanged(15100);
    pad.setLoop(true);
    QVERIFY(!pad.isEndWarningFlashLit());
    pad.setLoop(false);
    QVERIFY(pad.isEndWarningFlashLit());
    // Stopped, no warning either.
    QTest::mouseClick(buttonOf(pad), Qt::LeftButton);
    QVERIFY(!pad.isEndWarningFlashLit());
}

void TestSoundButton::drawsAsTheTileIsDesigned_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QColor>("color");
    QTest::addColumn<bool>("playing");
    QTest::addColumn<bool>("loud");
    QTest::addColumn<qint64>("position");
    QTest::addColumn<bool>("withWaveform");
    QTest::addColumn<bool>("codecError");
    QTest::addColumn<bool>("fullScale"); // every line of the waveform as tall as it can be

    QTest::newRow("loaded, idle, waveform") << QSize(103, 98) << QColor(80, 80, 80) << false << false << qint64(0)
                                            << true << false << false;
    QTest::newRow("playing, loud, a third played") << QSize(103, 98) << QColor(200, 40, 40) << true << true
                                                   << qint64(1337) << true << false << false;
    QTest::newRow("playing at the start level: no glow")
        << QSize(160, 120) << QColor(40, 120, 220) << true << false << qint64(2500) << true << false << false;
    QTest::newRow("translucent pad, loud: the glow shows through the tile")
        << QSize(160, 120) << QColor(200, 40, 40, 120) << true << true << qint64(1000) << true << false << false;
    QTest::newRow("white pad with the codec message")
        << QSize(160, 120) << QColor(255, 255, 255) << false << false << qint64(0) << false << true << false;
    QTest::newRow("stopped part way") << QSize(131, 77) << QColor(20, 160, 90) << false << false << qint64(3999)
                                      << true << false << false;
    QTest::newRow("full-scale waveform on a low pad: its lines reach into the rounded corners")
        << QSize(131, 60) << QColor(80, 80, 80) << false << false << qint64(1500) << true << false << true;
    QTest::newRow("full-scale waveform on a tall pad") << QSize(120, 400) << QColor(40, 120, 220) << false << false
                                                       << qint64(0) << true << false << true;
}

void TestSoundButton::drawsAsTheTileIsDesigned()
{
    QFETCH(QSize, size);
    QFETCH(QColor, color);
    QFETCH(bool, playing);
    QFETCH(bool, loud);
    QFETCH(qint64, position);
    QFETCH(bool, withWaveform);
    QFETCH(bool, codecError);
    QFETCH(bool, fullScale);

    SoundButton pad;
    pad.resize(size);
    const QString path = wav(QStringLiteral("look.wav"));
    pad.setSource(path);
    // A pad pressed before its start is decoded says it is loading: this one is drawn as it sounds,
    // its load done.
    QTRY_VERIFY_WITH_TIMEOUT(playerOf(pad)->hasDecodedStart() && pad.isWaveformReady(), 10000);
    pad.setColor(color);
    auto *generator = child<WaveformGenerator>(pad, "waveformGenerator");
    QList<float> shape;
    for (int i = 0; i < 220; ++i)
        shape << (fullScale ? 1.0f : float((i * 37) % 101) / 100.0f);
    if (withWaveform)
        emit generator->waveformReady(path, shape);
    if (codecError)
        emit generator->waveformError(path, QStringLiteral("Could not determine type of stream."));
    emit playerOf(pad)->durationChanged(4000);
    emit playerOf(pad)->positionChanged(position);
    if (playing) {
        QTest::mouseClick(buttonOf(pad), Qt::LeftButton);
        if (loud) // -8 dB: layer 1 full, layer 2 two thirds, layer 3 off
            emit child<AudioTap>(pad, "bufferOutput")->audioBufferReceived(
                floatBuffer(kvdtest::stereoConstant(0.398f, 0.398f, 20)));
    }

    Look look;
    look.color = color;
    look.playing = playing;
    look.glowDb = pad.glowLevelDb();
    look.progress = float(position) / 4000.0f;
    look.waveform = withWaveform ? shape : QList<float>();
    look.codecError = codecError;
    if (loud)
        QVERIFY(qAbs(look.glowDb - -8.0f) < 0.05f);

    const QImage expected = referencePicture(size, look, pad.font());
    // Drawn twice: once building the cached layers, once from them.
    for (int round = 0; round < 2; ++round) {
        const QImage shown = padPicture(pad);
        const int difference = largestDifference(shown, expected);
        QVERIFY2(difference <= 3, qPrintable(QStringLiteral("round %1: off by %2").arg(round).arg(difference)));
    }
    // And the picture does show something: the tile's centre line is in the pad colour or darker.
    const QImage shown = padPicture(pad);
    QVERIFY(shown.pixelColor(size.width() - 14, size.height() / 2) != QColor(30, 60, 90));
    if (!playing)
        QCOMPARE(shown.pixelColor(1, 1), QColor(30, 60, 90));
    else if (loud)
        QVERIFY(shown.pixelColor(4, size.height() / 2) != QColor(30, 60, 90));
    else
        QCOMPARE(shown.pixelColor(4, size.height() / 2), QColor(30, 60, 90));
}

// The pad draws its children from pictures; they must look as the children painting themselves do,
// in every state the pad puts them in, and follow what changes after the pictures were taken.
void TestSoundButton::childrenLookAsTheyPaintThemselves_data()
{
    QTest::addColumn<QColor>("color");
    QTest::addColumn<bool>("playing");
    QTest::addColumn<bool>("loop");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("change");

    enum { NoChange, SecondTicks, LoopSwitchedOn, NewColour, NewKey };
    QTest::newRow("loaded, idle") << QColor(80, 80, 80) << false << false << int(Qt::Key_unknown) << int(NoChange);
    QTest::newRow("playing, looping, with a key")
        << QColor(200, 40, 40) << true << true << int(Qt::Key_A) << int(NoChange);
    QTest::newRow("white pad: dark texts and icons")
        << QColor(255, 255, 255) << true << true << int(Qt::Key_F5) << int(NoChange);
    QTest::newRow("a second ticks while playing")
        << QColor(20, 160, 90) << true << false << int(Qt::Key_unknown) << int(SecondTicks);
    QTest::newRow("loop switched on while playing")
        << QColor(40, 120, 220) << true << false << int(Qt::Key_unknown) << int(LoopSwitchedOn);
    QTest::newRow("recoloured white") << QColor(80, 80, 80) << false << false << int(Qt::Key_B) << int(NewColour);
    QTest::newRow("key assigned") << QColor(80, 80, 80) << false << false << int(Qt::Key_unknown) << int(NewKey);
}

void TestSoundButton::childrenLookAsTheyPaintThemselves()
{
    QFETCH(QColor, color);
    QFETCH(bool, playing);
    QFETCH(bool, loop);
    QFETCH(int, key);
    QFETCH(int, change);

    SoundButton pad;
    pad.ensureChildren(); // their pictures are taken from the start
    pad.resize(320, 120); // wide enough for the whole info line
    pad.setSource(wav(QStringLiteral("children.wav")));
    pad.setColor(color);
    pad.setLoop(loop);
    pad.setShortcutKey(key);
    emit playerOf(pad)->durationChanged(4000);
    if (playing) {
        QTest::mouseClick(buttonOf(pad), Qt::LeftButton);
        emit playerOf(pad)->positionChanged(1500);
    }
    const QImage before = picture(pad, QWidget::DrawChildren); // the pictures are taken
    switch (change) {
    case 1:
        emit playerOf(pad)->positionChanged(2600);
        break;
    case 2:
        pad.setLoop(true);
        break;
    case 3:
        pad.setColor(Qt::white);
        break;
    case 4:
        pad.setShortcutKey(Qt::Key_Z);
        break;
    default:
        break;
    }

    const QImage cached = picture(pad, QWidget::DrawChildren);
    childLooksOf(pad)->setEnabled(false);
    const QImage straight = picture(pad, QWidget::DrawChildren);
    childLooksOf(pad)->setEnabled(true);
    // Laying a picture of antialiased text over the tile rounds once more than drawing the text on it.
    QVERIFY2(largestDifference(cached, straight) <= 2,
             qPrintable(QStringLiteral("off by %1").arg(largestDifference(cached, straight))));
    // The children do show, and a change shows too.
    QVERIFY(largestDifference(cached, padPicture(pad)) > 60);
    if (change != 0)
        QVERIFY(largestDifference(cached, before) > 0);
}

// A pad playing on a board that paints its colour draws itself from a picture it keeps between
// frames, drawing again only what changed. Whatever changed, it must look as the board's colour, the
// glow, the tile and the children laid on one after another do.
namespace {
enum BoardPadChange { NoChange, Quieter, Silent, BandMoves, SecondTicks, LoopOn, LoopOff, NewColour, Translucent };
} // namespace

void TestSoundButton::playingOverItsBoardLooksAsLaidLayerByLayer_data()
{
    QTest::addColumn<bool>("loop");
    QTest::addColumn<int>("change");

    QTest::newRow("as first drawn") << false << int(NoChange);
    QTest::newRow("the glow dims") << false << int(Quieter);
    QTest::newRow("the glow goes out") << false << int(Silent);
    QTest::newRow("the band moves a little") << false << int(BandMoves);
    QTest::newRow("a second ticks: the info line changes") << false << int(SecondTicks);
    QTest::newRow("loop switched on: its button shows") << false << int(LoopOn);
    QTest::newRow("loop switched off: its button goes") << true << int(LoopOff);
    QTest::newRow("new colour") << false << int(NewColour);
    QTest::newRow("translucent colour: the glow under the tile") << false << int(Translucent);
}

void TestSoundButton::playingOverItsBoardLooksAsLaidLayerByLayer()
{
    QFETCH(bool, loop);
    QFETCH(int, change);

    const QColor boardColour(40, 90, 60);
    SoundBoard board;
    board.setBoardColor(boardColour);
    board.ensureGridSize(2, 2);
    board.resize(640, 300);
    board.show();
    QVERIFY(QTest::qWaitForWindowExposed(&board));
    SoundButton &pad = *board.buttonAt(0, 0);
    const QString path = wav(QStringLiteral("board.wav"));
    pad.setSource(path);
    QTRY_VERIFY_WITH_TIMEOUT(playerOf(pad)->hasDecodedStart() && pad.isWaveformReady(), 10000);
    pad.setColor(QColor(200, 40, 40));
    pad.setLoop(loop);
    emit playerOf(pad)->durationChanged(40000);
    emit playerOf(pad)->positionChanged(13000);
    QTest::mouseClick(buttonOf(pad), Qt::LeftButton);
    auto *tap = child<AudioTap>(pad, "bufferOutput");
    emit tap->audioBufferReceived(floatBuffer(kvdtest::stereoConstant(0.398f, 0.398f, 20)));
    QVERIFY(pad.isPlaying());
    QVERIFY(pad.testAttribute(Qt::WA_OpaquePaintEvent)); // it covers the board under it

    // As shown: from the kept picture, over what the board paints.
    const auto shown = [&] {
        QImage image(pad.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(boardColour);
        pad.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        return image;
    };
    // Laid layer by layer over the board's colour, as a translucent pad is drawn.
    const auto layered = [&] {
        const bool opaque = pad.testAttribute(Qt::WA_OpaquePaintEvent);
        pad.setAttribute(Qt::WA_OpaquePaintEvent, false);
        const QImage image = shown();
        pad.setAttribute(Qt::WA_OpaquePaintEvent, opaque);
        return image;
    };
    const QImage first = shown();
    QCOMPARE(largestDifference(first, layered()), 0);

    switch (change) {
    case Quieter:
        emit tap->audioBufferReceived(floatBuffer(kvdtest::stereoConstant(0.1f, 0.1f, 20)));
        break;
    case Silent:
        for (int i = 0; i < 40; ++i)
            emit tap->audioBufferReceived(floatBuffer(kvdtest::silence(20)));
        break;
    case BandMoves:
        emit playerOf(pad)->positionChanged(13300);
        break;
    case SecondTicks:
        emit playerOf(pad)->positionChanged(14000);
        break;
    case LoopOn:
        pad.setLoop(true);
        break;
    case LoopOff:
        pad.setLoop(false);
        break;
    case NewColour:
        pad.setColor(QColor(40, 120, 220));
        break;
    case Translucent:
        pad.setColor(QColor(40, 120, 220, 120));
        break;
    default:
        break;
    }
    QVERIFY(pad.isPlaying());
    QCOMPARE(pad.testAttribute(Qt::WA_OpaquePaintEvent), change != Translucent);
    const QImage after = shown();
    const int difference = largestDifference(after, layered());
    QVERIFY2(difference == 0, qPrintable(QStringLiteral("off by %1").arg(difference)));
    if (change != NoChange)
        QVERIFY(largestDifference(after, first) > 0); // and the change does show
    // Stopped, the pad is translucent again: the board shows through its corners.
    QTest::mouseClick(buttonOf(pad), Qt::LeftButton);
    QVERIFY(!pad.testAttribute(Qt::WA_OpaquePaintEvent));
}

// A looping pad keeps its darkened copy from pass to pass; a new colour between passes must not
// bring back the old one.
void TestSoundButton::loopingPadDrawsEachPassAfresh()
{
    SoundButton pad;
    pad.resize(103, 98);
    const QString path = wav(QStringLiteral("loop.wav"));
    pad.setSource(path);
    QTRY_VERIFY_WITH_TIMEOUT(playerOf(pad)->hasDecodedStart() && pad.isWaveformReady(), 10000);
    pad.setColor(QColor(200, 40, 40));
    pad.setLoop(true);
    emit playerOf(pad)->durationChanged(4000);
    QTest::mouseClick(buttonOf(pad), Qt::LeftButton);

    Look look;
    look.playing = true;
    look.glowDb = pad.glowLevelDb();
    look.waveform = pad.waveform(); // its load is done: the file's own
    const struct {
        qint64 position;
        QColor color;
    } steps[] = {
        {1337, QColor(200, 40, 40)}, // first pass, a third played
        {0, QColor(200, 40, 40)},    // wrapped: no band
        {0, QColor(40, 120, 220)},   // recoloured at the start of the next pass
        {2000, QColor(40, 120, 220)}, // half of the next pass
    };
    for (const auto &step : steps) {
        pad.setColor(step.color);
        emit playerOf(pad)->positionChanged(step.position);
        look.color = step.color;
        look.progress = float(step.position) / 4000.0f;
        const int difference = largestDifference(padPicture(pad), referencePicture(pad.size(), look, pad.font()));
        QVERIFY2(difference <= 3, qPrintable(QStringLiteral("at %1 ms in %2: off by %3")
                                                 .arg(step.position).arg(step.color.name()).arg(difference)));
    }
}

namespace {

// Counts the paint events a widget receives and gathers what they covered.
class PaintCounter : public QObject
{
public:
    explicit PaintCounter(QWidget *widget) { widget->installEventFilter(this); }
    void reset()
    {
        count = 0;
        painted = QRegion();
    }
    int count = 0;
    QRegion painted;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            ++count;
            painted += static_cast<QPaintEvent *>(event)->region();
        }
        return false;
    }
};

} // namespace

void TestSoundButton::repaintsOnlyWhatChanged()
{
    QWidget window;
    window.resize(400, 200);
    auto *pad = new SoundButton(&window);
    auto *other = new SoundButton(&window);
    pad->setGeometry(0, 0, 103, 98);
    other->setGeometry(110, 0, 103, 98);
    const QString path = wav(QStringLiteral("ticks.wav"));
    pad->setSource(path);
    other->setSource(path);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // A waveform that arrives while the pad plays is a change of its own; let both loads finish first.
    QTRY_VERIFY(pad->isWaveformReady() && other->isWaveformReady());

    QTimer *ticks = RepaintClock::instance()->timer();
    QCOMPARE(ticks->interval(), 30);
    QSignalSpy tick(ticks, &QTimer::timeout);
    // Loaded and idle: no tick at all.
    QVERIFY(!ticks->isActive());
    QVERIFY(!pad->isRepaintTickActive());
    QVERIFY(!other->isRepaintTickActive());

    QTest::mouseClick(buttonOf(*pad), Qt::LeftButton);
    QVERIFY(ticks->isActive());
    QVERIFY(pad->isRepaintTickActive());
    QVERIFY(!other->isRepaintTickActive());
    QTRY_VERIFY_WITH_TIMEOUT(tick.count() >= 2, 2000); // the start has been drawn
    PaintCounter paints(pad);
    const int seen = tick.count();
    QTRY_VERIFY_WITH_TIMEOUT(tick.count() >= seen + 4, 2000);
    QCOMPARE(paints.count, 0); // playing, but nothing that it draws has changed

    // A louder buffer: the glow changes, and the pad is drawn again.
    emit child<AudioTap>(*pad, "bufferOutput")->audioBufferReceived(floatBuffer(kvdtest::square(441, 20, 0.5)));
    QTRY_VERIFY_WITH_TIMEOUT(paints.painted.contains(QPoint(3, 49)), 2000);

    // Progress draws the band's edge again, a narrow strip, not the whole pad.
    emit playerOf(*pad)->durationChanged(10000);
    paints.reset();
    emit playerOf(*pad)->positionChanged(5000); // the band appears: 12 .. 51.5
    QTRY_VERIFY_WITH_TIMEOUT(paints.painted.contains(QPoint(30, 30)), 2000);
    paints.reset();
    emit playerOf(*pad)->positionChanged(5200); // its edge moves to 53.1
    QTRY_VERIFY_WITH_TIMEOUT(paints.painted.contains(QPoint(52, 30)), 2000);
    QVERIFY(!paints.painted.contains(QPoint(30, 30)));
    QVERIFY(!paints.painted.contains(QPoint(80, 30)));

    // Changes while hidden are drawn when the pad is shown; the next change is drawn from there.
    QVERIFY(!other->isRepaintTickActive()); // idle: its changes are drawn as they come
    emit playerOf(*other)->durationChanged(10000);
    window.hide();
    emit playerOf(*other)->positionChanged(5000); // while hidden, the band's edge goes to 51.5
    PaintCounter otherPaints(other);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTRY_VERIFY_WITH_TIMEOUT(otherPaints.painted.contains(QRect(0, 0, 103, 98)), 2000); // drawn whole
    otherPaints.reset();
    emit playerOf(*other)->positionChanged(2000); // back to 28.3: the strip between is drawn
    QTRY_VERIFY_WITH_TIMEOUT(otherPaints.painted.contains(QPoint(40, 30)), 2000);
    QVERIFY(!otherPaints.painted.contains(QPoint(80, 30)));

    // Hidden while playing: the tick stops, and comes back when shown.
    window.hide();
    QVERIFY(!pad->isRepaintTickActive());
    QVERIFY(!ticks->isActive());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(pad->isRepaintTickActive());

    // Two playing pads share the tick; it stops when the last one stops.
    QTest::mouseClick(buttonOf(*other), Qt::LeftButton);
    QVERIFY(other->isRepaintTickActive());
    QTest::mouseClick(buttonOf(*pad), Qt::LeftButton);
    QVERIFY(!pad->isRepaintTickActive());
    QVERIFY(ticks->isActive());
    QTest::mouseClick(buttonOf(*other), Qt::LeftButton);
    QVERIFY(!other->isRepaintTickActive());
    QVERIFY(!ticks->isActive());

    // A pad that goes away while playing leaves the tick too.
    QTest::mouseClick(buttonOf(*pad), Qt::LeftButton);
    QVERIFY(ticks->isActive());
    delete pad;
    QVERIFY(!ticks->isActive());
}

// While it plays, a pad is drawn at every tick, and its children's changes with it: they paint
// nothing themselves meanwhile, yet what they show changes on screen all the same; once the pad
// stops, they ask for their own repaints again.
void TestSoundButton::playingPadDrawsItsChildrenChanges_data()
{
    QTest::addColumn<QString>("changed");
    QTest::newRow("button held down") << QStringLiteral("button");
    QTest::newRow("a second passes: the info line") << QStringLiteral("infoLabel");
    QTest::newRow("a shortcut: its label shows") << QStringLiteral("shortcutLabel");
}

void TestSoundButton::playingPadDrawsItsChildrenChanges()
{
    QFETCH(QString, changed);
    QWidget window;
    window.resize(300, 200);
    auto *pad = new SoundButton(&window);
    pad->setGeometry(0, 0, 200, 150);
    pad->setSource(wav(QStringLiteral("children.wav")));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTRY_VERIFY(pad->isWaveformReady());
    emit playerOf(*pad)->durationChanged(10000);
    QTest::mouseClick(buttonOf(*pad), Qt::LeftButton);
    QVERIFY(pad->isRepaintTickActive());
    QWidget *target = pad->findChild<QWidget *>(changed);
    QVERIFY(target);

    QSignalSpy tick(RepaintClock::instance()->timer(), &QTimer::timeout);
    QTRY_VERIFY_WITH_TIMEOUT(tick.count() >= 2, 2000); // the start has been drawn
    PaintCounter padPaints(pad);
    PaintCounter childPaints(target);
    if (changed == QLatin1String("button"))
        buttonOf(*pad)->setDown(true);
    else if (changed == QLatin1String("infoLabel"))
        emit playerOf(*pad)->positionChanged(1000);
    else
        pad->setShortcutKey(Qt::Key_K);
    QVERIFY(!target->isHidden());
    const QPoint middle = target->geometry().center();
    QTRY_VERIFY_WITH_TIMEOUT(padPaints.painted.contains(middle), 2000);
    QCOMPARE(childPaints.count, 0);

    // Stopped, the child's own repaints draw the pad under it again.
    buttonOf(*pad)->setDown(false);
    QTest::mouseClick(buttonOf(*pad), Qt::LeftButton);
    QVERIFY(!pad->isRepaintTickActive());
    QTRY_VERIFY(padPaints.painted.contains(middle)); // drawn as stopped
    QCoreApplication::processEvents();
    padPaints.reset();
    target->update();
    QTRY_VERIFY_WITH_TIMEOUT(padPaints.painted.contains(middle), 2000);
}

KAVADECK_TEST_MAIN(TestSoundButton)
#include "tst_soundbutton.moc"
