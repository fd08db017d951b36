#pragma once

#include <memory>

#include <QColor>
#include <QFont>
#include <QImage>
#include <QList>
#include <QPoint>
#include <QString>
#include <QUrl>
#include <QMediaPlayer>
#include <QWidget>

#include "audio/AudioLevels.h"
#include "audio/AudioLoudness.h"
#include "pads/PadChildren.h"
#include "pads/PadPainting.h"
#include "pads/PadPicture.h"
#include "pads/PadSettings.h"

class AudioPlayer;
class AudioTap;
class ChildLookCache;
class QAudioBuffer;
class QDragEnterEvent;
class QDropEvent;
class QPainter;
class SoundBoard;
class WaveformGenerator;

// One pad of a board: holds one audio file and plays it through a player of its own, so any number of
// pads can sound at once. Draws itself as a coloured tile with progress, waveform and level glow.
class SoundButton : public QWidget
{
    Q_OBJECT
public:
    explicit SoundButton(QWidget *parent = nullptr);
    ~SoundButton() override;

    void setBoard(SoundBoard *board);
    // Where this pad's load stands in the order of need (its board's place among the boards shown).
    void setLoadPriority(int priority);
    int loadPriority() const;
    // Whether the decoded start of the pad's file stays in memory (see AudioPlayer::setHeadWanted).
    void setHeadWanted(bool wanted);
    bool isHeadWanted() const { return m_headWanted; }
    qint64 decodedStartBytes() const;
    // Pressed before its file's start was decoded: shown as loading, sounds the moment it can.
    bool isStartPending() const;
    SoundBoard *board() const;
    // Made visible, the pad makes its children first (see PadChildren).
    void setVisible(bool visible) override;
    // Makes the pad's children (its button, gear and labels) now, if they are not made yet; they
    // show what the pad holds. Without it they come just before the pad is first shown.
    void ensureChildren() { buildChildren(); }

    QString filePath() const;
    QColor color() const;
    void setColor(const QColor &color);
    int shortcutKey() const;
    void setShortcutKey(int key);
    // The MIDI note or controller bound to the pad ("channel:note", "channel:ccN"); empty for none.
    QString midiBinding() const;
    void setMidiBinding(const QString &binding);
    bool isLooping() const;
    void setLoop(bool on);
    bool isPlaying() const;
    // The file's loudness as its load pass measured it (not measured until then).
    AudioLoudness loudness() const;
    // The gain (dB) that the project's "Normalize loudness" adds to this pad; 0 while off.
    double normalizationDb() const;
    // "Loudness: ..." and, while normalising, the gain that adds; empty until measured.
    QString loudnessText() const;

    // Gain, fades and trim. Set values are taken within their ranges; the gain moves at once (smoothly
    // while playing), fades and trim apply from the next start. A new file keeps gain and fades and
    // plays whole again.
    PadSettings padSettings() const;
    void setPadSettings(const PadSettings &settings);
    qint64 fileDurationMs() const; // the whole file's, 0 until known
    bool isFading() const;
    // The operator's stop: fades out over `fadeMs` (the pad's own fade-out when negative) and then
    // stops; a pad that is fading already is cut at once. Logs the stop once.
    void stopWithFade(int fadeMs = -1);

    // A playlist's next step, started by the mixer from `leader`'s end: `offsetMs` after it, or that
    // many ms before it, crossfading, when negative. False when it cannot be readied now.
    bool queueAfter(SoundButton *leader, qint64 offsetMs);
    bool isQueued() const;
    void cancelQueue();

    void triggerByShortcut();
    // The file is there but no decoder could read it: the pad cannot be started.
    bool isUndecodable() const;
    QString undecodableReason() const; // "No decoder for M4A/AAC files", for the tool tip and the log
    void startFromPlaylist();
    void stopFromPlaylist();
    void updatePlaylistLabel();

    // What the pad holds and shows, for those that watch it.
    bool hasMedia() const;
    float progress() const;
    QList<float> waveform() const;
    bool isWaveformReady() const;
    bool isWaveformError() const;
    // What the tile says instead of a waveform ("AUDIO CODEC NOT AVAILABLE", "FILE MISSING"...), or empty.
    QString padMessage() const;
    float glowLevelDb() const;
    int elapsedSeconds() const;
    int remainingSeconds() const;
    int durationSeconds() const;
    QString infoText() const; // the info line as shown
    qint64 durationMs() const; // of the part that plays; 0 until known
    qint64 positionMs() const { return m_lastPositionMs; } // in the part that plays
    // In the last seconds of a pad that will end (not looping), its band flashes; how many seconds is
    // a setting of the project.
    static constexpr int DefaultEndWarningSeconds = 5;
    static void setEndWarningSeconds(int seconds);
    static int endWarningSeconds();
    bool isEndWarningFlashLit() const;
    // Whether the pad takes part in the 30 ms repaint tick (only while it plays and can be seen).
    bool isRepaintTickActive() const;

    // Exchanges the complete contents of two pads, playback included; false when refused.
    static bool swapPadContents(SoundButton *source, SoundButton *target);

    // Pre-listen: the pad's file on the pre-listen output only, beside whatever it plays on air.
    bool isPrelistening() const { return m_prelistening; }
    bool canPrelisten() const; // it has a file and a pre-listen device is chosen
    float prelistenProgress() const;

public slots:
    void prelisten();
    void stopPrelisten();
    void setSource(const QString &p_path);
    void resetSource();
    // Empties the pad: no file, no loop, no shortcut, the default colour, and out of every playlist.
    void clear();
    void toggleSound();
    void uncheckButton();
    bool eventFilter(QObject *watched, QEvent *event) override;
    void openSettingsMenu();

signals:
    void audioLevelChanged(float leftDb, float rightDb);
    void audioPeakChanged(float leftDb, float rightDb);
    void audioClipChanged(bool leftClip, bool rightClip);
    void audioPlaybackStopped();
    void audioPlaybackFinished();
    void startedFromQueue(); // a queued playlist step began to sound
    void prelistenChanged(bool prelistening);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    bool padSwapLockedHere() const; // the pad swap lock of the main window, through the board
    bool isPaintingOnScreen() const; // in a paint event: into its window, not for render() or grab()
    // The pad's player (with its tap and waveform generator), made at the first need: a pad that
    // never holds a file costs none of them.
    AudioPlayer *player();
    void applySettingsToPlayer(); // the pad's gain, fade-in and trim, when it has a player
    bool reloadChangedSource();
    // The children are made just before the pad is first shown, or when something needs one (the
    // menu opens at the gear); until then m_children keeps their state.
    void buildChildren();

    // Reactions to the player, the timers, the tap and the waveform generator.
    void onPositionChanged(qint64 position);
    void onDurationChanged(qint64 duration);
    void onPlaybackStateChanged(QMediaPlayer::PlaybackState state);
    void onMediaStatusChanged(QMediaPlayer::MediaStatus status);
    void onStartedFromQueue();
    void applyPlayedLength(); // duration texts and band from the file's length and the trim
    void onAudioBuffer(const QAudioBuffer &buffer);
    void onAudioLevels(const QList<BufferLevels> &blocks);
    void updateToolTip();
    void applyNormalization();
    void paintPrelisten(QPainter &p) const;
    void applyLevels(const BufferLevels *blocks, int count);
    void onWaveformReady(const QString &filePath, const QList<float> &waveform);
    void onWaveformError(const QString &filePath, const QString &error);

    // The display's refresh operations.
    QColor contrast() const;

    // Drawing follows what changes: requestRepaint() marks the pad for drawing; while the pad plays
    // and is visible the shared 30 ms tick draws what changed since the last tick, otherwise it is
    // drawn at once. Nothing is drawn when nothing that the pad draws has changed, and what is drawn
    // is one rectangle: the whole pad, or the strip under the moving edge of the played band.
    using TileKey = PadPicture::TileKey;
    using DrawnState = PadPicture::DrawnState;
    DrawnState currentDrawnState() const;
    void requestRepaint();
    void repaintChanges();
    void updateRepaintTimer();
    // What a paint draws from, beside the drawn state.
    PadPicture::Frame pictureFrame() const;

    // While the pad plays over its board's flat colour it paints opaquely from a picture of itself
    // (the board's colour, the glow, the tile, the children) kept between frames: each frame draws
    // again into it only what changed there (mostly the glow around the tile, or the strip under the
    // band's moving edge) and lays it on with plain copies, so neither the board under the pad nor
    // the pad's unchanged middle is drawn again.
    bool wantsOwnPicture() const;
    void updateOwnPicture();

    PadChildren m_children; // the button, the gear and the labels, or what they will show
    QString m_filePath;
    QUrl m_sourceUrl;
    AudioPlayer *m_player = nullptr; // see player()
    int m_loadPriority = 0;
    bool m_headWanted = true;
    AudioTap *m_bufferOutput = nullptr;
    qint64 m_durationMs = 0;     // of the part that plays
    qint64 m_fileDurationMs = 0; // of the whole file
    PadSettings m_settings;
    qint64 m_lastPositionMs = 0;
    QColor m_color = QColor(80, 80, 80);
    bool m_repaintTick = false; // joined to the shared 30 ms repaint tick (RepaintClock)
    SoundBoard *m_board = nullptr;
    int m_shortcutKey = Qt::Key_unknown;
    QString m_midiBinding;
    QList<float> m_waveform;
    WaveformGenerator *m_waveformGenerator = nullptr;
    bool m_waveformReady = false;
    bool m_waveformError = false;
    QString m_padMessage; // why the file gives no sound, drawn where the waveform would be
    float m_progress = 0.0f;
    bool m_hasMedia = false;
    QPoint m_dragStartPos;
    bool m_loop = false;
    AudioPlayer *m_prelistenPlayer = nullptr; // made at the first pre-listen
    bool m_prelistening = false;
    bool m_stopAfterLoopPass = false;
    bool m_playing = false;
    float m_glowLevelDb = -60.0f;
    float m_leftLevelDb = -70.0f;
    float m_rightLevelDb = -70.0f;
    float m_leftPeakDb = -70.0f;
    float m_rightPeakDb = -70.0f;
    bool m_leftClip = false;
    bool m_rightClip = false;

    // The children's looks, drawn over the tile from pictures (they change far less often than the
    // band and the glow under them).
    ChildLookCache *m_childLooks = nullptr;
    DrawnState m_scheduled; // what the pad shows once the updates asked for so far are drawn
    // Made at the first paint and let go while the pad cannot be seen: the pads of boards not shown
    // hold none.
    std::unique_ptr<PadPicture> m_picture;
    bool m_drawnSinceShown = false; // its pictures are built once it was shown (see paintEvent)
    bool m_childrenLater = false;   // shown, its children are made in a later turn (see setVisible)
};
