#pragma once

#include <QDialog>
#include <QList>
#include <QPointer>
#include <QString>

#include "playlists/Playlist.h"

class QFrame;
class QHBoxLayout;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QSlider;
class QVBoxLayout;
class SoundBoard;

// Edits the three playlists of one board: the board's pads with a file are offered as available tracks
// and dragged into up to three ordered playlists, each with a crossfade setting. Works on a copy; only
// OK hands the playlists back to the board.
class PlaylistDesigner : public QDialog
{
    Q_OBJECT
public:
    explicit PlaylistDesigner(SoundBoard *board, QWidget *parent = nullptr);
    ~PlaylistDesigner() override;

    // The working copy as last collected (after a drop into a playlist, and on OK).
    const QList<Playlist> &playlists() const { return m_playlists; }

public slots:
    void crossfadeSliderValueChanged(int value);
    void on_buttonOK_clicked();
    void on_buttonCancel_clicked();
    void addPlaylist();
    void clearPlaylist1();
    void deletePlaylist(int playlistIndex);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Track {
        QString path;
        int row = 0;
        int column = 0;
    };

    // One of the three playlist panels; every panel has the same widgets.
    struct Panel {
        QFrame *container = nullptr;
        QVBoxLayout *mainLayout = nullptr;
        QWidget *header = nullptr;
        QHBoxLayout *headerLayout = nullptr;
        QLabel *title = nullptr;
        QPushButton *headerButton = nullptr; // "Clear Playlist" on panel 1, "Delete Playlist" on 2 and 3
        QWidget *listsContainer = nullptr;
        QHBoxLayout *listsLayout = nullptr;
        QVBoxLayout *availableTracksColumn = nullptr;
        QLabel *availableTracksTitle = nullptr;
        QListWidget *availableTracksList = nullptr;
        QVBoxLayout *playlistColumn = nullptr;
        QLabel *playlistTracksTitle = nullptr;
        QListWidget *playlistList = nullptr;
        QLabel *crossfadeTitle = nullptr;
        QSlider *crossfadeSlider = nullptr;
        QLabel *crossfadeValueLabel = nullptr;
    };

    struct Ui {
        QVBoxLayout *mainLayout = nullptr;
        QLabel *playlistInstruction = nullptr;
        Panel panels[3];
        QPushButton *addPlaylistButton = nullptr;
        QHBoxLayout *buttonLayout = nullptr;
        QPushButton *buttonOK = nullptr;
        QPushButton *buttonCancel = nullptr;
    };

    static constexpr int PathRole = Qt::UserRole;
    static constexpr int RowRole = Qt::UserRole + 1;
    static constexpr int ColumnRole = Qt::UserRole + 2;

    void setupUi();
    void setupPanel(int number);
    void retranslateUi();

    void enablePlaylistEditing(QListWidget *list);
    void configureAvailableTracks(QListWidget *list);
    void populateAvailableTracks();
    void fillAvailableTracks(QListWidget *list) const;
    void restorePlaylists();
    void collectPlaylists();
    PlaylistEntry entryFromItem(QListWidgetItem *item, int index) const;
    static QListWidgetItem *makeItem(const QString &path, int row, int column);
    static QString crossfadeText(int value);

    Ui *ui = nullptr;
    QPointer<SoundBoard> m_board;
    QList<Track> m_availableTracks;
    QList<Playlist> m_playlists;
    QList<QListWidget *> m_playlistLists;
    int m_visiblePlaylistCount = 1;
    bool m_confirming = false;
};
