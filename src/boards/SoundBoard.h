#pragma once

#include <QColor>
#include <QHash>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QWidget>

#include "playlists/Playlist.h"

class QGridLayout;
class QHBoxLayout;
class QToolButton;
class QVBoxLayout;
class SoundButton;

// One page of the board selector: a grid of pads from 1x1 to 10x10 with buttons that add and remove
// rows and columns. It fires pads by their keys, gathers their levels into one board-wide value, and
// holds the board's playlists and the state of the one that plays.
class SoundBoard : public QWidget
{
    Q_OBJECT
public:
    explicit SoundBoard(QWidget *parent = nullptr);
    ~SoundBoard() override;

    int rowCount() const;
    int columnCount() const;
    SoundButton *buttonAt(int row, int column) const;
    void ensureGridSize(int rows, int columns);

    // Fires the first pad, row by row, whose key is `key`; keys with a modifier fire nothing.
    // True when a pad was fired.
    bool triggerShortcut(int key, Qt::KeyboardModifiers modifiers);

    void setBoardColor(const QColor &color);
    QColor boardColor() const;
    // Whether the board paints its colour, opaque, behind its pads (once a colour was set).
    bool paintsBoardColor() const { return m_boardColorPainted; }

    // The order of need of this board's pads' loads against other boards' (higher first).
    void setLoadPriority(int priority);
    int loadPriority() const { return m_loadPriority; }
    // Whether the pads keep the decoded starts of their files in memory, and what those take.
    void setHeadsWanted(bool wanted);
    qint64 decodedStartBytes() const;

    // While set, a pad dropped on a pad of this board is refused (files dropped still load).
    void setPadSwapLocked(bool locked);
    bool padSwapLocked() const;

    // Playlists and their sequencer.
    void setPlaylists(const QList<Playlist> &playlists);
    const QList<Playlist> &playlists() const;
    int playlistNumberOf(SoundButton *pad) const;
    int playlistPositionOf(SoundButton *pad) const;
    bool isPlaylistRunning() const;
    void togglePlaylist(int number);
    void advancePlaylist(SoundButton *pad);
    void removePadFromPlaylists(SoundButton *pad);
    void swapPlaylistCells(SoundButton *a, SoundButton *b);

    // Listens to what one of its pads reports (levels, its stop and end, a queued step's start). The
    // pad asks for it once it has a player: a pad that never held a file reports nothing, and the
    // empty pads of a large show cost no connections. Asked once per pad.
    void watchPad(SoundButton *pad);

    // Stop All on this board: every sounding pad fades out over `fadeMs` (one already fading is cut)
    // and the running playlist stops.
    void stopAll(int fadeMs);

signals:
    void audioLevelChanged(float leftDb, float rightDb);
    void audioPeakChanged(float leftDb, float rightDb);
    void audioClipChanged(bool leftClip, bool rightClip);

protected slots:
    void addRow();
    void addColumn();
    void removeRow();
    void removeColumn();
    void clearSoundButtons();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setupUi();
    void retranslateUi();
    SoundButton *createPad();
    void destroyPad(SoundButton *pad);
    void emitLevels();
    // The sequencer's hand-over: the next step readied to start from the mixer at the playing step's
    // end, with the playlist's crossfade (or gap).
    void queueNextStep();
    void cancelQueuedStep();
    void onStepStartedFromQueue(SoundButton *pad);
    void endPlaylist();

    struct Ui {
        QVBoxLayout *verticalLayout = nullptr;
        QWidget *widget_2 = nullptr;
        QHBoxLayout *horizontalLayout_2 = nullptr;
        QToolButton *RemoveColumnButton = nullptr;
        QToolButton *AddColumnButton = nullptr;
        QWidget *widget = nullptr;
        QHBoxLayout *horizontalLayout = nullptr;
        QWidget *widget_4 = nullptr;
        QVBoxLayout *verticalLayout_2 = nullptr;
        QToolButton *RemoveRawButton = nullptr;
        QToolButton *AddRowButton = nullptr;
        QWidget *MainBoard = nullptr;
    };

    Ui *ui = nullptr;
    QList<QList<SoundButton *>> grid;
    int m_loadPriority = 0;
    // What each sounding pad reported last, gathered in one place so the board's maxima take one pass.
    struct PadMeter {
        QPair<float, float> level;
        QPair<float, float> peak;
        QPair<bool, bool> clip;
    };
    QHash<SoundButton *, PadMeter> padMeters;
    QColor m_boardColor = QColor(80, 80, 80);
    bool m_boardColorPainted = false; // behind the pads, once a colour was chosen
    QGridLayout *gridLayout = nullptr;
    bool playlistRunning = false;
    QPointer<SoundButton> currentPlaylistPad; // becomes null when its pad is deleted
    int activePlaylist = 0;
    QList<Playlist> m_playlists;
    int m_currentPlaylistStep = -1; // index of the active playlist's step that is playing
    QPointer<SoundButton> m_queuedPad; // the next step, readied in the mixer
    int m_queuedStep = -1;
    QPointer<SoundButton> m_handedOver; // the step before, still sounding out its crossfade
    bool m_padSwapLocked = false;
};
