#include "pads/SoundButton.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include <QApplication>
#include <QAudioBuffer>
#include <QBackingStore>
#include <QDebug>
#include <QContextMenuEvent>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QKeySequence>
#include <QMimeData>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QSignalBlocker>
#include <QTimer>
#include <QToolButton>

#include "boards/SoundBoard.h"
#include "common/ContrastColor.h"
#include "common/Logging.h"
#include "common/Prompts.h"
#include "log/EventLog.h"
#include "audio/AudioEngine.h"
#include "audio/AudioFileKind.h"
#include "audio/AudioFileProblem.h"
#include "audio/AudioPlayer.h"
#include "audio/AudioTap.h"
#include "pads/BoardFill.h"
#include "pads/ChildLookCache.h"
#include "pads/LevelMeter.h"
#include "pads/LoadingStartRule.h"
#include "pads/LoudnessTarget.h"
#include "pads/PadMenu.h"
#include "pads/PadRegistry.h"
#include "pads/PadTextButton.h"
#include "pads/PaintBudget.h"
#include "pads/RepaintClock.h"
#include "pads/WaveformGenerator.h"

namespace {

constexpr int BandEdgeSteps = 64; // below 1/64 px the band's edge changes no pixel visibly
constexpr qint64 FlashPhaseMs = 250; // the end warning's band: this long lit, this long plain

int endWarningSecondsSetting = SoundButton::DefaultEndWarningSeconds;

int bandEdgeOf(const QRectF &tile, bool hasMedia, float progress)
{
    if (!hasMedia || !(progress > 0.0f))
        return -1;
    return int(std::floor((tile.left() + tile.width() * qreal(progress)) * BandEdgeSteps));
}

} // namespace

SoundButton::SoundButton(QWidget *parent)
    : QWidget(parent)
    , m_children(this)
{
    // 1. The pad's own form. Its children (the button, the gear, the labels) are made just before
    // it is first shown (see setVisible() and buildChildren()): the pads of a board that is never
    // shown cost no widgets but their own. Until then the pad keeps what they would show, and they
    // show it from the start.
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("SoundButton"));
    resize(103, 98);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);

    // 2. The player, its tap and the waveform generator are made with the pad's first file (see
    // player()): an empty pad has none of them.

    // 3. Files and pads can be dropped on the pad (and on its button).
    setAcceptDrops(true);

    // 4. Every pad has its menu, an empty one too ("Open File...").
    m_color = QColor(80, 80, 80);
    m_hasMedia = false;

    // 5. The pad joins the shared repaint tick only while it plays and can be seen
    // (updateRepaintTimer); at other times its changes are drawn as they happen.
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    m_durationMs = 0;
    m_lastPositionMs = 0;

    m_scheduled = currentDrawnState();
}

SoundButton::~SoundButton()
{
    if (m_repaintTick)
        RepaintClock::instance()->leave(this);
}

AudioPlayer *SoundButton::player()
{
    if (m_player)
        return m_player;
    // The waveform generator follows the player's decoding pass at load.
    m_waveformGenerator = new WaveformGenerator(this);
    m_waveformGenerator->setObjectName(QStringLiteral("waveformGenerator"));
    connect(m_waveformGenerator, &WaveformGenerator::waveformReady, this, &SoundButton::onWaveformReady);
    connect(m_waveformGenerator, &WaveformGenerator::waveformError, this, &SoundButton::onWaveformError);

    m_player = new AudioPlayer(this);
    m_player->setObjectName(QStringLiteral("player"));
    m_bufferOutput = new AudioTap(this);
    m_bufferOutput->setObjectName(QStringLiteral("bufferOutput"));
    m_bufferOutput->setDelivery(AudioTap::Levels); // the mixer measures, the pad only smooths
    m_player->setAudioBufferOutput(m_bufferOutput);
    connect(m_bufferOutput, &AudioTap::audioBufferReceived, this, &SoundButton::onAudioBuffer);
    connect(m_bufferOutput, &AudioTap::levelsReceived, this, &SoundButton::onAudioLevels);
    connect(m_player, &AudioPlayer::sourceWaveformReady, m_waveformGenerator, &WaveformGenerator::takeWaveform);
    connect(m_player, &AudioPlayer::startPendingChanged, this, &SoundButton::requestRepaint);
    // Once the file's loudness is known, and never while the pad sounds (the player tells it at rest).
    connect(m_player, &AudioPlayer::loudnessMeasured, this, &SoundButton::applyNormalization);
    connect(LoudnessTarget::instance(), &LoudnessTarget::changed, this, &SoundButton::applyNormalization);
    connect(m_player, &AudioPlayer::sourceDecodeFailed, m_waveformGenerator, &WaveformGenerator::failDecode);

    // The info line's times follow the player's position (positionChanged below): no counter of
    // their own, so they are right on every start, loop pass and resume.
    connect(m_player, &AudioPlayer::positionChanged, this, &SoundButton::onPositionChanged);
    connect(m_player, &AudioPlayer::durationChanged, this, &SoundButton::onDurationChanged);
    connect(m_player, &AudioPlayer::playbackStateChanged, this, &SoundButton::onPlaybackStateChanged);
    connect(m_player, &AudioPlayer::mediaStatusChanged, this, &SoundButton::onMediaStatusChanged);
    connect(m_player, &AudioPlayer::fadingChanged, this, [this] { requestRepaint(); });
    connect(m_player, &AudioPlayer::startedFromQueue, this, &SoundButton::onStartedFromQueue);
    connect(m_player, &AudioPlayer::playbackInterrupted, this, [this](const QString &reason) {
        logWarning(QStringLiteral("Audio file interrupted \"%1\": %2").arg(m_filePath, reason));
    });

    // What the pad was told before it had a player.
    m_player->setLoadPriority(m_loadPriority);
    m_player->setHeadWanted(m_headWanted);
    applySettingsToPlayer();
    m_player->setLoops(m_loop ? QMediaPlayer::Infinite : QMediaPlayer::Once);
    // From now on the pad reports levels, stops and ends: its board listens.
    if (m_board)
        m_board->watchPad(this);
    return m_player;
}

void SoundButton::setVisible(bool visible)
{
    // Made before Qt shows the pad, so that they are shown with it. (Not at its polish: Qt polishes
    // the pads of hidden boards too, whenever it asks a board for its size.) They take their share of
    // the turn, as the pads' first pictures do: once it is spent, the pad's children come in the next
    // turn, and the pad is drawn once they are there (a board of a hundred pads shown at once is built
    // over a few turns instead of holding the window).
    if (visible && !m_children.isMade() && !m_childrenLater) {
        PaintBudget *budget = PaintBudget::instance();
        if (budget->isSpent()) {
            m_childrenLater = true;
            budget->later(this, [this] { buildChildren(); });
        } else {
            QElapsedTimer took;
            took.start();
            buildChildren();
            budget->spend(took.nsecsElapsed());
        }
    }
    QWidget::setVisible(visible);
}

void SoundButton::buildChildren()
{
    if (m_children.isMade())
        return;
    const bool shownWithout = std::exchange(m_childrenLater, false) && isVisible();
    m_children.make();
    // The pad draws its children's looks itself, from pictures they paint only when they change.
    m_childLooks = new ChildLookCache(this);
    m_childLooks->setObjectName(QStringLiteral("childLooks"));
    m_childLooks->setHoldingUpdates(m_repaintTick);
    for (QWidget *child : m_children.widgets())
        m_childLooks->watch(child);

    // What the pad holds so far.
    m_children.apply();
    m_children.place();
    if (shownWithout) {
        // The pad was shown before them: they show themselves, and the pad is drawn with them.
        m_children.button()->show();
        m_children.settingsButton()->show();
        update();
    }
}

void SoundButton::updatePlaylistLabel()
{
    m_children.updatePlaylistLabel();
}

// ---- properties ---------------------------------------------------------------------------------

void SoundButton::setBoard(SoundBoard *board)
{
    m_board = board;
    if (m_board && m_player)
        m_board->watchPad(this);
}

SoundBoard *SoundButton::board() const
{
    return m_board;
}

QString SoundButton::filePath() const
{
    return m_filePath;
}

QColor SoundButton::color() const
{
    return m_color;
}

void SoundButton::setColor(const QColor &color)
{
    if (!color.isValid())
        return;
    m_color = color;
    m_children.applySettingsIcon();
    m_children.applyTextColors();
    updateOwnPicture();
    requestRepaint();
}

QString SoundButton::midiBinding() const
{
    return m_midiBinding;
}

void SoundButton::setMidiBinding(const QString &binding)
{
    m_midiBinding = binding;
}

int SoundButton::shortcutKey() const
{
    return m_shortcutKey;
}

void SoundButton::setShortcutKey(int key)
{
    m_shortcutKey = key;
    qCDebug(lcPads) << "Shortcut assigned:" << key << QKeySequence(key).toString(QKeySequence::PortableText);
    m_children.applyShortcutLabel();
}

bool SoundButton::isLooping() const
{
    return m_loop;
}

void SoundButton::setLoop(bool on)
{
    if (on)
        m_stopAfterLoopPass = false;
    else if (isPlaying())
        m_stopAfterLoopPass = true;
    m_loop = on;
    if (m_player)
        m_player->setLoops(on ? QMediaPlayer::Infinite : QMediaPlayer::Once);
    m_children.applyLoopButtonRule();
}

bool SoundButton::isPlaying() const
{
    return m_player && m_player->playbackState() == QMediaPlayer::PlayingState;
}

void SoundButton::setLoadPriority(int priority)
{
    m_loadPriority = priority;
    if (m_player)
        m_player->setLoadPriority(priority);
}

int SoundButton::loadPriority() const
{
    return m_loadPriority;
}

void SoundButton::setHeadWanted(bool wanted)
{
    m_headWanted = wanted;
    if (m_player)
        m_player->setHeadWanted(wanted);
}

qint64 SoundButton::decodedStartBytes() const
{
    return m_hasMedia && m_player ? m_player->decodedStartBytes() : 0;
}

bool SoundButton::isStartPending() const
{
    return m_player && m_player->isStartPending();
}

PadSettings SoundButton::padSettings() const
{
    return m_settings;
}

void SoundButton::applySettingsToPlayer()
{
    if (!m_player)
        return;
    m_player->setGainDb(m_settings.gainDb);
    m_player->setFadeInMs(m_settings.fadeInMs);
    m_player->setTrim(m_settings.startMs, m_settings.endMs);
}

void SoundButton::setPadSettings(const PadSettings &settings)
{
    m_settings = settings.clamped();
    applySettingsToPlayer();
    applyPlayedLength();
    requestRepaint();
}

qint64 SoundButton::fileDurationMs() const
{
    return m_fileDurationMs;
}

bool SoundButton::isFading() const
{
    return m_player && m_player->isFading();
}

void SoundButton::stopWithFade(int fadeMs)
{
    if (!m_player)
        return;
    if (m_player->isQueued())
        m_player->stop();
    if (m_player->playbackState() != QMediaPlayer::PlayingState)
        return;
    if (!m_player->isFading())
        logInfo(QStringLiteral("Player manually stopped \"%1\"").arg(m_filePath));
    m_children.setChecked(false);
    m_player->fadeOut(fadeMs < 0 ? m_settings.fadeOutMs : fadeMs);
    if (!m_player->isFading())
        m_playing = false;
    updateRepaintTimer();
    requestRepaint();
}

bool SoundButton::queueAfter(SoundButton *leader, qint64 offsetMs)
{
    return leader && leader != this && m_hasMedia && leader->m_player && player()->queueAfter(leader->m_player, offsetMs);
}

bool SoundButton::isQueued() const
{
    return m_player && m_player->isQueued();
}

void SoundButton::cancelQueue()
{
    if (isQueued())
        m_player->stop();
}

void SoundButton::onStartedFromQueue()
{
    m_playing = true;
    updateRepaintTimer();
    requestRepaint();
    emit startedFromQueue();
}

bool SoundButton::hasMedia() const { return m_hasMedia; }
float SoundButton::progress() const { return m_progress; }
QList<float> SoundButton::waveform() const { return m_waveform; }
bool SoundButton::isWaveformReady() const { return m_waveformReady; }
bool SoundButton::isWaveformError() const { return m_waveformError; }
QString SoundButton::padMessage() const { return m_waveformError ? m_padMessage : QString(); }
float SoundButton::glowLevelDb() const { return m_glowLevelDb; }
int SoundButton::elapsedSeconds() const
{
    return m_durationMs > 0 && m_lastPositionMs >= m_durationMs ? durationSeconds() : int(m_lastPositionMs / 1000);
}
int SoundButton::remainingSeconds() const
{
    return int((std::max<qint64>(m_durationMs - m_lastPositionMs, 0) + 999) / 1000);
}
int SoundButton::durationSeconds() const { return m_durationMs > 0 ? int((m_durationMs + 999) / 1000) : 0; }
QString SoundButton::infoText() const { return m_children.infoText(); }
qint64 SoundButton::durationMs() const { return m_durationMs; }

// ---- playback -----------------------------------------------------------------------------------

void SoundButton::triggerByShortcut()
{
    // A key must not start a pad whose button cannot be clicked (no file, or its file is missing).
    if (!m_hasMedia)
        return;
    m_children.setChecked(!m_children.isChecked());
    toggleSound();
}

bool SoundButton::isUndecodable() const
{
    return m_hasMedia && m_waveformError;
}

QString SoundButton::undecodableReason() const
{
    const AudioFileProblem problem = m_player ? m_player->fileProblem() : AudioFileProblem::None;
    if (problem != AudioFileProblem::None && problem != AudioFileProblem::NoDecoder) {
        QString reason = audioFileLogText(problem);
        if (!reason.isEmpty())
            reason[0] = reason.at(0).toUpper();
        return reason;
    }
    const QString kind = audioFileKindName(m_filePath);
    return kind.isEmpty() ? tr("No decoder for this kind of file") : tr("No decoder for %1 files").arg(kind);
}

void SoundButton::startFromPlaylist()
{
    if (m_filePath.isEmpty())
        return;
    player()->play();
    m_playing = true;
    updateRepaintTimer();
    requestRepaint();
}

void SoundButton::stopFromPlaylist()
{
    if (m_player)
        m_player->fadeOut(m_settings.fadeOutMs); // a second stop during the fade cuts
    m_children.setChecked(false);
    if (!isFading())
        m_playing = false;
    updateRepaintTimer();
    requestRepaint();
}

bool SoundButton::swapPadContents(SoundButton *source, SoundButton *target)
{
    // Every exchange of two pads' contents, the pad-on-pad drop's included, is decided here.
    if (!source || !target || source == target)
        return false;

    const bool sourceWasPlaying = source->isPlaying();
    const bool targetWasPlaying = target->isPlaying();
    const qint64 sourcePositionMs = source->m_player ? source->m_player->position() : 0;
    const qint64 targetPositionMs = target->m_player ? target->m_player->position() : 0;

    // The voices move between players: a pad without one (never given a file) gets its own now.
    if (source->m_player || target->m_player) {
        source->player();
        target->player();
    }

    // What a pad pre-listens to is the operator's check of that file there: it ends with the move.
    source->stopPrelisten();
    target->stopPrelisten();
    std::swap(source->m_filePath, target->m_filePath);
    std::swap(source->m_sourceUrl, target->m_sourceUrl);
    std::swap(source->m_color, target->m_color);
    std::swap(source->m_shortcutKey, target->m_shortcutKey);
    std::swap(source->m_midiBinding, target->m_midiBinding);
    std::swap(source->m_loop, target->m_loop);
    // A pass that is to end because loop went off belongs to the sound, not to the cell it leaves.
    std::swap(source->m_stopAfterLoopPass, target->m_stopAfterLoopPass);
    std::swap(source->m_hasMedia, target->m_hasMedia);
    std::swap(source->m_waveform, target->m_waveform);
    std::swap(source->m_waveformReady, target->m_waveformReady);
    std::swap(source->m_waveformError, target->m_waveformError);
    std::swap(source->m_padMessage, target->m_padMessage);
    std::swap(source->m_durationMs, target->m_durationMs);
    std::swap(source->m_fileDurationMs, target->m_fileDurationMs);
    std::swap(source->m_settings, target->m_settings); // the players exchange theirs with the voices
    std::swap(source->m_progress, target->m_progress);
    std::swap(source->m_glowLevelDb, target->m_glowLevelDb);

    // The voices change players inside one mixer block: a playing sound goes on from where it was,
    // without a gap, and a stopped or paused one keeps its position. The players' reports of their
    // new states are held back: the contents moved already, and a sound that had ended must not
    // announce its end again from its new player.
    if (source->m_player && target->m_player) {
        const QSignalBlocker holdSource(source->m_player);
        const QSignalBlocker holdTarget(target->m_player);
        AudioPlayer::exchangeVoices(source->m_player, target->m_player);
    }
    source->updateToolTip();
    target->updateToolTip();
    // A load still under way went with its voice: so does the waveform being built from it.
    if (source->m_waveformGenerator && target->m_waveformGenerator)
        WaveformGenerator::exchangeFollowedDecodes(source->m_waveformGenerator, target->m_waveformGenerator);

    const auto arrive = [](SoundButton *pad, bool playing, qint64 positionMs, bool wasPlaying) {
        if (pad->m_player)
            pad->m_player->setLoops(pad->m_loop ? QMediaPlayer::Infinite : QMediaPlayer::Once);
        pad->m_playing = playing;
        pad->m_lastPositionMs = positionMs;
        pad->m_children.setChecked(playing);

        pad->m_children.setEnabled(pad->m_hasMedia);
        pad->m_children.setInfoShown(pad->m_hasMedia);
        pad->m_children.applySettingsIcon();
        pad->m_children.applyTextColors(); // with the loop icon tint and the shortcut label
        pad->m_children.applyLoopButtonRule();
        pad->m_children.updatePlaylistLabel();
        pad->m_children.updateInfoLabel();
        pad->updateRepaintTimer();
        pad->requestRepaint();
        // The cell's sound has gone elsewhere: its board forgets the cell's last levels.
        if (wasPlaying && !playing)
            emit pad->audioPlaybackStopped();
    };
    arrive(source, targetWasPlaying, targetPositionMs, sourceWasPlaying);
    arrive(target, sourceWasPlaying, sourcePositionMs, targetWasPlaying);

    if (source->m_board && source->m_board == target->m_board)
        source->m_board->swapPlaylistCells(source, target);
    return true;
}

void SoundButton::setSource(const QString &p_path)
{
    if (p_path.isEmpty())
        return;
    stopPrelisten();
    m_filePath = p_path;
    m_waveform.clear();
    m_waveformReady = false;
    m_waveformError = false;
    m_padMessage.clear();
    // Gain and fades belong to the cell, the trim to the file it cut.
    m_settings.startMs = 0;
    m_settings.endMs = 0;
    if (m_player)
        m_player->setTrim(0, 0);

    if (QFileInfo(p_path).exists()) {
        player()->stop();
        m_sourceUrl = QUrl::fromLocalFile(p_path);
        qCDebug(lcPads) << "MEDIA LOAD:" << m_sourceUrl.toString();

        // The waveform is built from the player's own decoding pass of the file; it must be listening
        // before the player starts that pass.
        if (m_waveformGenerator)
            m_waveformGenerator->followDecode(p_path);
        m_player->setSource(m_sourceUrl);
        m_hasMedia = true;
        m_playing = false;
        updateRepaintTimer();

        requestRepaint();
        m_children.setInfoShown(true);

        m_loop = false;
        m_stopAfterLoopPass = false;
        m_player->setLoops(QMediaPlayer::Once);

        m_children.setEnabled(true);
        m_children.applyTextColors();
        m_children.applyLoopButtonRule();
        m_children.applyLoopIconTint();
    } else {
        qCDebug(lcPads) << "MEDIA NOT FOUND:" << p_path;
        logWarning(QStringLiteral("Audio file missing \"%1\"").arg(p_path));
        m_hasMedia = false;
        m_waveformError = true;
        m_padMessage = audioFilePadText(AudioFileProblem::Missing);
        m_children.setEnabled(false);
        m_children.applyTextColors();
        requestRepaint();
    }
    applyNormalization();
}

void SoundButton::resetSource()
{
    stopPrelisten();
    m_filePath.clear();
    m_sourceUrl.clear();
    m_waveform.clear();
    m_waveformReady = false;
    m_waveformError = false;
    m_padMessage.clear();
    m_hasMedia = false;

    m_durationMs = 0;
    m_fileDurationMs = 0;
    m_lastPositionMs = 0;
    m_progress = 0.0f;
    m_glowLevelDb = -60.0f;

    m_children.setInfoShown(false);
    m_children.applyLoopButtonRule();

    if (m_player) {
        m_player->stop();
        m_player->setSource(QUrl());
    }

    m_children.setChecked(false);
    m_children.setEnabled(false);
    repaintChanges();
}

void SoundButton::toggleSound()
{
    // A file no decoder could read gives no sound: the pad is not started, and says why once.
    if (m_children.isChecked() && isUndecodable()) {
        m_children.setChecked(false);
        logWarning(QStringLiteral("Pad not started, its file cannot be played \"%1\": %2")
                       .arg(m_filePath, undecodableReason()));
        return;
    }
    if (m_board) {
        const int number = m_board->playlistNumberOf(this);
        if (number > 0) {
            m_children.setChecked(false);
            m_board->togglePlaylist(number);
            return;
        }
    }

    player(); // a pad toggled before it was ever given a file acts on a player without one, as always
    if (m_player->isFading()) {
        // A second stop during the fade-out cuts at once (its stop was logged when the fade began).
        m_children.setChecked(false);
        m_player->stop();
    } else if (m_children.isChecked()) {
        if (m_player->sourceChangedOnDisk() && !reloadChangedSource())
            return;
        if (!m_player->hasDecodedStart() && LoadingStartRule::refuses()) {
            // It could not sound at once, and the operator would rather it did not start late.
            m_children.setChecked(false);
            logWarning(QStringLiteral("Pad not started, its file is still loading \"%1\"").arg(m_filePath));
            return;
        }
        logInfo(QStringLiteral("Start playing \"%1\"").arg(m_filePath));
        m_player->play();
        m_playing = true;
    } else {
        logInfo(QStringLiteral("Player manually stopped \"%1\"").arg(m_filePath));
        m_player->fadeOut(m_settings.fadeOutMs);
        if (!m_player->isFading())
            m_playing = false;
    }
    updateRepaintTimer();
    requestRepaint();
}

// The file changed on disk since it was loaded: it is loaded again (the pad shows it loading) and
// sounds once its start is decoded. Gone meanwhile, the pad shows it missing and does not start.
bool SoundButton::reloadChangedSource()
{
    const bool loop = m_loop;
    setSource(m_filePath);
    if (!m_hasMedia) {
        m_children.setChecked(false);
        return false;
    }
    if (loop)
        setLoop(true);
    m_children.setChecked(true);
    return true;
}

void SoundButton::uncheckButton()
{
    m_children.setChecked(false);
    if (m_player)
        m_player->stop();
}

void SoundButton::onPositionChanged(qint64 filePosition)
{
    // Counted within the part that plays.
    const qint64 position = std::clamp<qint64>(filePosition - m_settings.startMs, 0, std::max<qint64>(m_durationMs, 0));
    const qint64 previous = m_lastPositionMs;
    m_lastPositionMs = position;
    if (m_stopAfterLoopPass && m_durationMs > 0 && previous > m_durationMs * 8 / 10
        && position < m_durationMs * 2 / 10) {
        // The pass that was playing when loop went off has wrapped: stop where it starts over.
        m_stopAfterLoopPass = false;
        m_player->stop();
        m_lastPositionMs = 0;
        m_progress = 0.0f;
        m_children.updateInfoLabel();
        requestRepaint();
        return;
    }
    m_progress = m_durationMs > 0 ? float(position) / float(m_durationMs) : 0.0f;
    m_children.updateInfoLabel();
    requestRepaint();
}

void SoundButton::onDurationChanged(qint64 duration)
{
    m_fileDurationMs = duration;
    applyPlayedLength();
}

void SoundButton::applyPlayedLength()
{
    qint64 duration = m_fileDurationMs;
    if (duration > 0 && m_settings.hasTrim()) {
        const qint64 end = m_settings.endMs > 0 ? std::min(m_settings.endMs, duration) : duration;
        duration = std::max<qint64>(end - std::min(m_settings.startMs, end), 0);
    }
    m_durationMs = duration;
    m_children.updateInfoLabel();
    m_children.setInfoShown(true);
}

void SoundButton::onPlaybackStateChanged(QMediaPlayer::PlaybackState state)
{
    if (state != QMediaPlayer::StoppedState)
        return;
    m_children.setChecked(false);
    m_player->stop();
    m_playing = false;
    updateRepaintTimer();
    emit audioPlaybackStopped();
    requestRepaint();
}

void SoundButton::onMediaStatusChanged(QMediaPlayer::MediaStatus status)
{
    if (status != QMediaPlayer::EndOfMedia)
        return;
    logInfo(QStringLiteral("Song ended normally \"%1\"").arg(m_filePath));
    emit audioPlaybackFinished();
}

// ---- metering -----------------------------------------------------------------------------------

void SoundButton::onAudioBuffer(const QAudioBuffer &buffer)
{
    if (!m_playing)
        return;
    BufferLevels levels;
    if (measureBuffer(buffer, &levels))
        applyLevels(&levels, 1);
}

void SoundButton::onAudioLevels(const QList<BufferLevels> &blocks)
{
    if (m_playing)
        applyLevels(blocks.constData(), int(blocks.size()));
}

void SoundButton::applyLevels(const BufferLevels *blocks, int count)
{
    if (count <= 0)
        return;
    // Each block is smoothed as a buffer of its own; the peaks and clips reported are those of the
    // loudest block, so a meter that hears a few blocks at once holds and lights what each would.
    float peakLeft = blocks[0].leftDb, peakRight = blocks[0].rightDb;
    bool clipLeft = false, clipRight = false;
    for (int i = 0; i < count; ++i) {
        const BufferLevels &levels = blocks[i];
        m_leftLevelDb = smoothLevelDb(m_leftLevelDb, levels.leftDb);
        m_rightLevelDb = smoothLevelDb(m_rightLevelDb, levels.rightDb);
        m_glowLevelDb = smoothGlowDb(m_glowLevelDb, (m_leftLevelDb + m_rightLevelDb) / 2.0f);
        peakLeft = std::max(peakLeft, levels.leftDb);
        peakRight = std::max(peakRight, levels.rightDb);
        clipLeft = clipLeft || levels.leftClip;
        clipRight = clipRight || levels.rightClip;
    }
    m_leftPeakDb = peakLeft;
    m_rightPeakDb = peakRight;
    m_leftClip = clipLeft;
    m_rightClip = clipRight;

    emit audioLevelChanged(m_leftLevelDb, m_rightLevelDb);
    emit audioPeakChanged(m_leftPeakDb, m_rightPeakDb);
    emit audioClipChanged(m_leftClip, m_rightClip);
    updateRepaintTimer();
    requestRepaint();
}

// ---- pre-listen ---------------------------------------------------------------------------------

bool SoundButton::canPrelisten() const
{
    return m_hasMedia && AudioEngine::instance()->hasPrelistenDevice();
}

float SoundButton::prelistenProgress() const
{
    if (!m_prelistenPlayer || m_prelistenPlayer->duration() <= 0)
        return 0.0f;
    return float(std::clamp(double(m_prelistenPlayer->position()) / double(m_prelistenPlayer->duration()), 0.0, 1.0));
}

void SoundButton::prelisten()
{
    if (!canPrelisten())
        return;
    if (!m_prelistenPlayer) {
        m_prelistenPlayer = new AudioPlayer(this);
        m_prelistenPlayer->setObjectName(QStringLiteral("prelistenPlayer"));
        m_prelistenPlayer->setPrelisten(true); // never a meter, never the program: the VU shows the air
        connect(m_prelistenPlayer, &AudioPlayer::positionChanged, this, [this] { update(); });
        connect(m_prelistenPlayer, &AudioPlayer::playbackStateChanged, this, [this](QMediaPlayer::PlaybackState state) {
            if (state == QMediaPlayer::StoppedState && m_prelistening) {
                m_prelistening = false;
                update();
                emit prelistenChanged(false);
            }
        });
        connect(AudioEngine::instance(), &AudioEngine::prelistenDeviceChanged, this, [this] {
            if (!AudioEngine::instance()->hasPrelistenDevice())
                stopPrelisten();
        });
    }
    // The file as the pad has it decoded, from its start point, with its gain: no second load.
    // (A pad whose decoded start was let go loads it for the pre-listen player instead; it starts as
    // soon as that is there.)
    m_prelistenPlayer->stop();
    if (!m_prelistenPlayer->shareSource(*m_player))
        m_prelistenPlayer->setSource(m_sourceUrl);
    m_prelistenPlayer->setGainDb(m_player->gainDb());
    m_prelistenPlayer->setNormalizationDb(m_player->normalizationDb());
    m_prelistenPlayer->setTrim(m_player->trimStartMs(), m_player->trimEndMs());
    m_prelistenPlayer->setLoops(QMediaPlayer::Once);
    m_prelistenPlayer->play();
    m_prelistening = true;
    logInfo(QStringLiteral("Pre-listen \"%1\"").arg(m_filePath));
    update();
    emit prelistenChanged(true);
}

void SoundButton::stopPrelisten()
{
    if (!m_prelistening)
        return;
    m_prelistening = false;
    if (m_prelistenPlayer)
        m_prelistenPlayer->stop();
    update();
    emit prelistenChanged(false);
}

void SoundButton::paintPrelisten(QPainter &p) const
{
    // Unlike anything on air: a blue cue strip along the bottom that fills as it plays, and a "PFL"
    // badge; no glow, no band.
    const QRectF tile = padTileRect(QRectF(rect()));
    const QColor cue(40, 140, 255);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath outline;
    outline.addRoundedRect(tile, 12, 12);
    p.setClipPath(outline);
    const QRectF strip(tile.left(), tile.bottom() - 7, tile.width(), 7);
    p.fillRect(strip, QColor(10, 30, 70, 200));
    p.fillRect(QRectF(strip.left(), strip.top(), strip.width() * qreal(prelistenProgress()), strip.height()), cue);
    p.setClipping(false);
    QFont font = p.font();
    font.setBold(true);
    font.setPixelSize(11);
    p.setFont(font);
    const QRectF badge(tile.left() + 8, tile.top() + 8, 34, 16);
    p.setPen(Qt::NoPen);
    p.setBrush(cue);
    p.drawRoundedRect(badge, 4, 4);
    p.setPen(Qt::white);
    p.drawText(badge, Qt::AlignCenter, QStringLiteral("PFL"));
    p.restore();
}

// ---- loudness -----------------------------------------------------------------------------------

void SoundButton::updateToolTip()
{
    // The file and, once its load pass has measured it, its loudness.
    if (m_filePath.isEmpty()) {
        setToolTip(QString());
        return;
    }
    QString tip = QFileInfo(m_filePath).fileName();
    if (isUndecodable())
        tip += QLatin1Char('\n') + undecodableReason();
    const QString loudness = loudnessText();
    if (!loudness.isEmpty())
        tip += QLatin1Char('\n') + loudness;
    setToolTip(tip);
}

QString SoundButton::loudnessText() const
{
    const AudioLoudness loudness = m_player && m_player->source() == m_sourceUrl && m_hasMedia ? m_player->loudness()
                                                                                  : AudioLoudness();
    if (!loudness.measured)
        return QString();
    QString text = QStringLiteral("Loudness: ") + loudness.describe();
    if (LoudnessTarget::instance()->isOn()) {
        text += QStringLiteral("\nNormalized to %1 LUFS: %2 dB")
                    .arg(LoudnessTarget::instance()->lufs())
                    .arg(QString::asprintf("%+.1f", m_player->normalizationDb()));
    }
    return text;
}

void SoundButton::applyNormalization()
{
    // On top of the pad's own gain: the gain that brings the file to the project's target, if any.
    if (!m_player) {
        updateToolTip();
        return;
    }
    const LoudnessTarget *target = LoudnessTarget::instance();
    const AudioLoudness loudness = m_player->loudness();
    m_player->setNormalizationDb(target->isOn() ? normalizationGainDb(loudness, target->lufs()) : 0.0);
    updateToolTip();
}

double SoundButton::normalizationDb() const
{
    return m_player ? m_player->normalizationDb() : 0.0;
}

AudioLoudness SoundButton::loudness() const
{
    return m_player ? m_player->loudness() : AudioLoudness();
}

// ---- waveform -----------------------------------------------------------------------------------

void SoundButton::onWaveformReady(const QString &filePath, const QList<float> &waveform)
{
    if (filePath != m_filePath)
        return;
    qCDebug(lcPads) << ">>> WAVEFORM READY" << filePath << "samples:" << waveform.size();
    m_waveform = waveform;
    m_waveformReady = !waveform.isEmpty();
    m_waveformError = false;
    requestRepaint();
}

void SoundButton::onWaveformError(const QString &filePath, const QString &error)
{
    if (filePath != m_filePath)
        return;
    qCDebug(lcPads) << ">>> WAVEFORM ERROR" << filePath << error;
    m_waveform.clear();
    m_waveformReady = false;
    m_waveformError = true;
    // The player knows why its load failed; a failure it did not classify keeps the codec message.
    const AudioFileProblem problem = m_player ? m_player->fileProblem() : AudioFileProblem::None;
    m_padMessage = audioFilePadText(problem == AudioFileProblem::None ? AudioFileProblem::NoDecoder : problem);
    if (problem != AudioFileProblem::None)
        logWarning(QStringLiteral("Audio file not playable \"%1\": %2").arg(filePath, audioFileLogText(problem)));
    updateToolTip();
    requestRepaint();
}

// ---- display ------------------------------------------------------------------------------------

QColor SoundButton::contrast() const
{
    return contrastColor(m_color);
}

void SoundButton::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_children.place();
    m_children.updateInfoLabel(); // laid out again for its new width
}

// ---- drawing ------------------------------------------------------------------------------------

SoundButton::DrawnState SoundButton::currentDrawnState() const
{
    DrawnState state;
    state.tile.size = size();
    state.tile.pixelRatio = devicePixelRatioF();
    state.tile.color = m_color.rgba();
    state.tile.waveform = m_waveform;
    state.tile.waveformReady = m_waveformReady;
    state.tile.waveformError = m_waveformError;
    state.tile.message = m_waveformError ? m_padMessage : QString();
    if (isStartPending()) {
        // Pressed before the start of its file is decoded: it says so until it sounds.
        state.tile.waveformReady = false;
        state.tile.message = tr("LOADING...");
    }
    state.tile.font = font();
    if (m_fileDurationMs > 0 && m_settings.hasTrim()) {
        state.tile.trimFrom = float(std::min<qint64>(m_settings.startMs, m_fileDurationMs)) / float(m_fileDurationMs);
        if (m_settings.endMs > 0)
            state.tile.trimTo = float(std::min<qint64>(m_settings.endMs, m_fileDurationMs)) / float(m_fileDurationMs);
    }
    state.tile.fading = isFading();
    state.glow = m_playing;
    if (m_playing)
        state.glowLayers = glowOpacities(m_glowLevelDb);
    state.bandEdge = bandEdgeOf(padTileRect(QRectF(rect())), m_hasMedia, m_progress);
    state.flash = isEndWarningFlashLit();
    return state;
}

void SoundButton::requestRepaint()
{
    // While the tick runs it draws the changes; without it they are drawn now. A pad that cannot be
    // seen draws nothing: it is drawn whole when it is shown again.
    if (!m_repaintTick && isVisible())
        repaintChanges();
}

void SoundButton::repaintChanges()
{
    if (!m_playing && m_repaintTick)
        updateRepaintTimer();

    const DrawnState now = currentDrawnState();
    const DrawnState &was = m_scheduled;
    // One rectangle per pad: a region of many small ones costs more to draw and to put on the
    // screen than the whole pad.
    const GlowOpacities noGlow;
    const GlowOpacities glowNow = now.glow ? now.glowLayers : noGlow;
    const GlowOpacities glowWas = was.glow ? was.glowLayers : noGlow;
    if (now.tile != was.tile || glowNow != glowWas || now.flash != was.flash) {
        update();
    } else {
        // On the tick the children do not ask for repaints themselves (see updateRepaintTimer()).
        if (m_repaintTick && m_childLooks) {
            const QRect area = m_childLooks->changedArea();
            if (!area.isEmpty())
                update(area);
        }
        if (now.bandEdge != was.bandEdge) {
            const QRectF tile = padTileRect(QRectF(rect()));
            const auto edgeX = [&](int edge) { return edge < 0 ? tile.left() : qreal(edge) / BandEdgeSteps; };
            const qreal a = std::min(edgeX(now.bandEdge), edgeX(was.bandEdge));
            const qreal b = std::max(edgeX(now.bandEdge), edgeX(was.bandEdge));
            update(QRect(int(std::floor(a)) - 1, int(std::floor(tile.top())), int(std::ceil(b - a)) + 3,
                         int(std::ceil(tile.height())) + 1));
        }
    }
    m_scheduled = now;
}

void SoundButton::updateRepaintTimer()
{
    updateOwnPicture();
    const bool wanted = m_playing && isVisible();
    if (wanted == m_repaintTick)
        return;
    m_repaintTick = wanted;
    // Drawn at every tick, the pad draws its children's changes then: their own repaints would draw
    // the pad under them once more, and each frame of the pad would send them paint events.
    if (m_childLooks)
        m_childLooks->setHoldingUpdates(wanted);
    if (wanted)
        RepaintClock::instance()->join(this, [this] { repaintChanges(); });
    else
        RepaintClock::instance()->leave(this);
}

void SoundButton::setEndWarningSeconds(int seconds)
{
    endWarningSecondsSetting = std::max(seconds, 0);
}

int SoundButton::endWarningSeconds()
{
    return endWarningSecondsSetting;
}

bool SoundButton::isEndWarningFlashLit() const
{
    // Only a pad that will end warns: not while it loops. The warning starts lit.
    const qint64 warningMs = qint64(endWarningSecondsSetting) * 1000;
    const qint64 remaining = m_durationMs - m_lastPositionMs;
    if (!m_playing || m_loop || m_durationMs <= 0 || remaining <= 0 || remaining > warningMs)
        return false;
    return ((warningMs - remaining) / FlashPhaseMs) % 2 == 0;
}

bool SoundButton::isRepaintTickActive() const
{
    return m_repaintTick;
}

void SoundButton::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!m_children.isMade() && !m_childrenLater) {
        // Shown along with its board after an explicit hide (which does not pass setVisible): the
        // children come now, and show themselves.
        buildChildren();
        m_children.button()->show();
        m_children.settingsButton()->show();
    }
    // Shown again, the pad is drawn whole: later changes are measured against what it shows now.
    m_scheduled = currentDrawnState();
    updateRepaintTimer();
}

void SoundButton::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    updateRepaintTimer();
    // A pad that cannot be seen holds no pictures; they are drawn again when it is shown.
    m_picture.reset();
    m_drawnSinceShown = false;
    if (m_childLooks)
        m_childLooks->release();
}

PadPicture::Frame SoundButton::pictureFrame() const
{
    PadPicture::Frame frame;
    frame.rect = rect();
    frame.pixelRatio = devicePixelRatioF();
    frame.color = m_color;
    frame.contrast = contrast();
    frame.hasMedia = m_hasMedia;
    frame.progress = m_progress;
    frame.playing = m_playing;
    frame.flash = isEndWarningFlashLit();
    if (m_prelistening)
        frame.paintOver = [this](QPainter &p) { paintPrelisten(p); };
    frame.children = m_childLooks;
    return frame;
}

bool SoundButton::isPaintingOnScreen() const
{
    // On screen the pad paints into its window's backing store; render() and grab() redirect it
    // elsewhere.
    QBackingStore *store = window()->backingStore();
    return store && redirected(nullptr) == store->paintDevice();
}

void SoundButton::paintEvent(QPaintEvent *event)
{
    // Its children come in a later turn (see setVisible()): the board shows through until then.
    if (m_childrenLater && !testAttribute(Qt::WA_OpaquePaintEvent))
        return;
    const DrawnState state = currentDrawnState();
    const PadPicture::Frame frame = pictureFrame();
    // Building the pictures (a pad's first paint since it was shown, its tile for a new waveform)
    // takes its share of the event loop's turn: once the share is spent, a pad shown for the first
    // time is left to the next turn (the board shows through meanwhile) and one with a new tile is
    // drawn as it was, so that a board of a hundred pads shown at once, or their waveforms arriving
    // together, never hold the window for long. A picture taken with render() or grab() is drawn whole.
    const bool building = !m_drawnSinceShown || !m_picture || !m_picture->isPrepared(state.tile);
    // A pad that paints opaquely has no board under it: its first paint is never left out, or the
    // window would show what was there before for that turn.
    const bool mustPaint = testAttribute(Qt::WA_OpaquePaintEvent) && (!m_drawnSinceShown || !m_picture);
    PaintBudget *budget = PaintBudget::instance();
    const bool deferred = building && !mustPaint && budget->isSpent() && isPaintingOnScreen();
    if (deferred) {
        budget->defer(this);
        if (!m_drawnSinceShown || !m_picture)
            return;
    }
    QElapsedTimer took;
    took.start();
    if (!m_picture)
        m_picture = std::make_unique<PadPicture>();
    if (!deferred)
        m_picture->prepare(state.tile, frame);
    if (testAttribute(Qt::WA_OpaquePaintEvent)) {
        QColor board = m_board ? m_board->boardColor() : palette().color(QPalette::Window);
        board.setAlpha(255); // as the board paints it
        m_picture->paintOwn(this, event->region(), frame, state, board.rgb());
    } else {
        QPainter p(this);
        m_picture->paintLayered(p, event->region(), frame, state);
    }
    if (building && !deferred)
        budget->spend(took.nsecsElapsed());
    m_drawnSinceShown = true;
}

// ---- the pad's own picture while it plays -------------------------------------------------------

bool SoundButton::wantsOwnPicture() const
{
    // A translucent tile is laid on the glow as the layers come (the picture would round once more).
    return m_playing && isVisible() && m_color.alpha() == 255 && m_board && m_board->paintsBoardColor();
}

void SoundButton::updateOwnPicture()
{
    const bool wanted = wantsOwnPicture();
    if (wanted == testAttribute(Qt::WA_OpaquePaintEvent))
        return;
    // Opaque, the pad covers what the board paints under it; back to translucent, the board shows
    // through its glow and corners again and is painted there first.
    setAttribute(Qt::WA_OpaquePaintEvent, wanted);
    if (m_picture)
        m_picture->releaseOwnPicture();
    update();
}

// ---- drag and drop -------------------------------------------------------------------------------

namespace {
// A pad of this process dragged onto another; the payload is the dragged pad's PadRegistry number.
const QString PadMimeType = QStringLiteral("application/x-kvd-pad");
} // namespace

bool SoundButton::eventFilter(QObject *watched, QEvent *event)
{
    PadTextButton *button = m_children.button();
    if (!button || watched != button)
        return QWidget::eventFilter(watched, event);
    // A right click on the button (disabled on an empty or missing pad) opens the pad's menu.
    if (event->type() == QEvent::ContextMenu) {
        event->accept();
        openSettingsMenu();
        return true;
    }

    if (event->type() == QEvent::MouseButtonPress) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::LeftButton)
            m_dragStartPos = mouse->position().toPoint();
    } else if (event->type() == QEvent::MouseMove) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if ((mouse->buttons() & Qt::LeftButton)
            && (mouse->position().toPoint() - m_dragStartPos).manhattanLength() >= QApplication::startDragDistance()) {
            auto *mime = new QMimeData;
            mime->setData(PadMimeType, PadRegistry::payloadFor(this));
            auto *drag = new QDrag(button); // Qt deletes it once the drag is over
            drag->setMimeData(mime);
            const QPointer<SoundButton> self(this);
            drag->exec(Qt::MoveAction);
            // The release went to the drag: the button must not stay pressed.
            if (self)
                button->setDown(false);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void SoundButton::contextMenuEvent(QContextMenuEvent *event)
{
    // A right click anywhere on the pad opens what its gear opens.
    event->accept();
    openSettingsMenu();
}

void SoundButton::openSettingsMenu()
{
    buildChildren(); // the menu opens at the gear
    PadMenu(this, m_children.settingsButton()).exec();
}

void SoundButton::clear()
{
    resetSource();
    setPadSettings(PadSettings());
    if (m_board)
        m_board->removePadFromPlaylists(this);
    m_loop = false;
    m_stopAfterLoopPass = false;
    if (m_player)
        m_player->setLoops(QMediaPlayer::Once);
    m_shortcutKey = Qt::Key_unknown;
    m_children.applyShortcutLabel();
    m_color = QColor(80, 80, 80);
    m_children.applySettingsIcon();
    m_children.applyTextColors();
    m_children.applyLoopButtonRule();
    m_children.applyLoopIconTint();
    m_children.updatePlaylistLabel();
    requestRepaint();
}

bool SoundButton::padSwapLockedHere() const
{
    return m_board && m_board->padSwapLocked();
}

void SoundButton::dragEnterEvent(QDragEnterEvent *event)
{
    const QMimeData *mime = event->mimeData();
    // A locked board takes no pad swaps, so the cursor shows the refusal; files still land.
    const bool padAllowed = mime && mime->hasFormat(PadMimeType) && !padSwapLockedHere();
    if (mime && (padAllowed || (!mime->hasFormat(PadMimeType) && mime->hasUrls())))
        event->acceptProposedAction();
    else
        event->ignore();
}

void SoundButton::dropEvent(QDropEvent *event)
{
    const QMimeData *mime = event->mimeData();
    if (!mime) {
        event->ignore();
        return;
    }
    if (mime->hasFormat(PadMimeType)) {
        // The number is looked up among the live pads; a stale, forged or foreign one names none.
        SoundButton *source = PadRegistry::padFromPayload(mime->data(PadMimeType));
        if (!source || source == this || padSwapLockedHere()) {
            event->ignore();
            return;
        }
        qCDebug(lcPads) << ">>> PAD SWAP" << source << "->" << this;
        if (swapPadContents(source, this))
            event->acceptProposedAction();
        else
            event->ignore();
        return;
    }
    if (mime->hasUrls()) {
        // A URL list can be announced and still arrive empty, for instance when the source program
        // goes away before the drop has fetched it.
        QStringList paths;
        for (const QUrl &url : mime->urls()) {
            if (!url.toLocalFile().isEmpty())
                paths << url.toLocalFile();
        }
        if (!paths.isEmpty()) {
            event->acceptProposedAction();
            // Several files fill this pad and the next empty ones; none is lost without a word.
            const QStringList left = fillBoardFrom(this, paths);
            if (!left.isEmpty()) {
                QStringList names;
                for (const QString &path : left)
                    names << QFileInfo(path).fileName();
                logWarning(QStringLiteral("Dropped files without an empty pad: %1").arg(left.join(QStringLiteral(", "))));
                Prompts::information(this, tr("Files not loaded"),
                                     tr("No empty pad was left after this one for %n file(s):\n%1", nullptr,
                                        int(left.size()))
                                         .arg(names.join(QLatin1Char('\n'))));
            }
            return;
        }
    }
    event->ignore();
}
