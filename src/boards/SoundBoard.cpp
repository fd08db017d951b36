#include "boards/SoundBoard.h"

#include <QDebug>
#include <QGridLayout>
#include <QKeyEvent>

#include "pads/SoundButton.h"

// Placeholder until the boards land: a grid of pads without its tool buttons.

SoundBoard::SoundBoard(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui)
{
    setObjectName(QStringLiteral("SoundBoard"));
    ui->MainBoard = new QWidget(this);
    ui->MainBoard->setObjectName(QStringLiteral("MainBoard"));
    gridLayout = new QGridLayout(ui->MainBoard);
    auto *pad = new SoundButton(ui->MainBoard);
    pad->setBoard(this);
    grid.append({pad});
    gridLayout->addWidget(pad, 0, 0);
}

SoundBoard::~SoundBoard()
{
    delete ui;
}

int SoundBoard::rowCount() const
{
    return int(grid.size());
}

int SoundBoard::columnCount() const
{
    return grid.isEmpty() ? 0 : int(grid.first().size());
}

SoundButton *SoundBoard::buttonAt(int row, int column) const
{
    if (row < 0 || row >= grid.size() || column < 0 || column >= grid.at(row).size())
        return nullptr;
    return grid.at(row).at(column);
}

void SoundBoard::ensureGridSize(int rows, int columns)
{
    rows = qBound(1, rows, 10);
    columns = qBound(1, columns, 10);
    while (columnCount() < columns)
        addColumn();
    while (rowCount() < rows)
        addRow();
}

void SoundBoard::setBoardColor(const QColor &color)
{
    if (color.isValid())
        m_boardColor = color;
}

QColor SoundBoard::boardColor() const
{
    return m_boardColor;
}

namespace {

// The pad a step names: only a cell that exists and holds a pad.
SoundButton *padOfEntry(const SoundBoard *board, const PlaylistEntry &entry)
{
    return board->buttonAt(entry.row, entry.column);
}

bool cellOfPad(const SoundBoard *board, const SoundButton *pad, int *row, int *column)
{
    for (int r = 0; r < board->rowCount(); ++r) {
        for (int c = 0; c < board->columnCount(); ++c) {
            if (board->buttonAt(r, c) == pad) {
                *row = r;
                *column = c;
                return true;
            }
        }
    }
    return false;
}

void refreshPlaylistLabels(const SoundBoard *board)
{
    for (int r = 0; r < board->rowCount(); ++r) {
        for (int c = 0; c < board->columnCount(); ++c) {
            if (SoundButton *pad = board->buttonAt(r, c))
                pad->updatePlaylistLabel();
        }
    }
}

} // namespace

void SoundBoard::setPlaylists(const QList<Playlist> &playlists)
{
    m_playlists = playlists;
    refreshPlaylistLabels(this);
}

const QList<Playlist> &SoundBoard::playlists() const
{
    return m_playlists;
}

int SoundBoard::playlistNumberOf(SoundButton *pad) const
{
    if (!pad)
        return 0;
    for (int n = 0; n < m_playlists.size(); ++n) {
        for (const PlaylistEntry &entry : m_playlists.at(n).entries) {
            if (padOfEntry(this, entry) == pad)
                return n + 1;
        }
    }
    return 0;
}

int SoundBoard::playlistPositionOf(SoundButton *pad) const
{
    if (!pad)
        return 0;
    for (const Playlist &playlist : m_playlists) {
        for (const PlaylistEntry &entry : playlist.entries) {
            if (padOfEntry(this, entry) == pad)
                return entry.position;
        }
    }
    return 0;
}

bool SoundBoard::isPlaylistRunning() const
{
    return playlistRunning;
}

void SoundBoard::togglePlaylist(int number)
{
    if (number < 1 || number > m_playlists.size())
        return;
    if (playlistRunning) {
        // Any pad of the running playlist stops it; pads of another playlist stay silent meanwhile.
        if (number != activePlaylist)
            return;
        if (currentPlaylistPad)
            currentPlaylistPad->stopFromPlaylist();
        playlistRunning = false;
        activePlaylist = 0;
        currentPlaylistPad = nullptr;
        m_currentPlaylistStep = -1;
        return;
    }
    activePlaylist = number;
    const QList<PlaylistEntry> &entries = m_playlists.at(number - 1).entries;
    if (entries.isEmpty())
        return;
    playlistRunning = true;
    m_currentPlaylistStep = 0;
    currentPlaylistPad = padOfEntry(this, entries.first());
    // A first step on a missing cell plays nothing; the playlist counts as running until toggled off.
    if (currentPlaylistPad)
        currentPlaylistPad->startFromPlaylist();
}

void SoundBoard::advancePlaylist(SoundButton *pad)
{
    if (!pad)
        return;
    const int n = activePlaylist;
    if (n < 1 || n > m_playlists.size())
        return;
    const QList<PlaylistEntry> &entries = m_playlists.at(n - 1).entries;
    if (entries.isEmpty())
        return;

    // The step that was playing, so a cell named several times plays every one of its steps in order;
    // otherwise the first step naming the finished pad.
    int step = -1;
    if (m_currentPlaylistStep >= 0 && m_currentPlaylistStep < entries.size()
        && padOfEntry(this, entries.at(m_currentPlaylistStep)) == pad) {
        step = m_currentPlaylistStep;
    } else {
        for (int i = 0; i < entries.size(); ++i) {
            if (padOfEntry(this, entries.at(i)) == pad) {
                step = i;
                break;
            }
        }
    }
    if (step < 0)
        return; // a pad outside the playlist ended

    if (step + 1 < entries.size()) {
        SoundButton *next = padOfEntry(this, entries.at(step + 1));
        if (!next)
            return; // stalls on a missing cell; the next press on a pad of the playlist resets it
        m_currentPlaylistStep = step + 1;
        currentPlaylistPad = next;
        next->startFromPlaylist();
        return;
    }
    qDebug() << "PLAYLIST END" << "P" << n;
    playlistRunning = false;
    activePlaylist = 0;
    currentPlaylistPad = nullptr;
    m_currentPlaylistStep = -1;
}

void SoundBoard::removePadFromPlaylists(SoundButton *pad)
{
    if (!pad)
        return;
    for (int n = 0; n < m_playlists.size(); ++n) {
        QList<PlaylistEntry> &entries = m_playlists[n].entries;
        const bool active = playlistRunning && n + 1 == activePlaylist;
        for (int i = int(entries.size()) - 1; i >= 0; --i) {
            if (padOfEntry(this, entries.at(i)) != pad)
                continue;
            entries.removeAt(i);
            // Keep the playing step's index pointing at the same step.
            if (active && i < m_currentPlaylistStep)
                --m_currentPlaylistStep;
            else if (active && i == m_currentPlaylistStep)
                m_currentPlaylistStep = -1;
        }
        for (int i = 0; i < entries.size(); ++i)
            entries[i].position = i + 1;
    }
    refreshPlaylistLabels(this);
}

void SoundBoard::swapPlaylistCells(SoundButton *a, SoundButton *b)
{
    if (!a || !b)
        return;
    int rowA = -1, columnA = -1, rowB = -1, columnB = -1;
    const bool hasA = cellOfPad(this, a, &rowA, &columnA);
    const bool hasB = cellOfPad(this, b, &rowB, &columnB);
    for (Playlist &playlist : m_playlists) {
        for (PlaylistEntry &entry : playlist.entries) {
            SoundButton *named = padOfEntry(this, entry);
            if (named == a && hasB) {
                entry.row = rowB;
                entry.column = columnB;
            } else if (named == b && hasA) {
                entry.row = rowA;
                entry.column = columnA;
            }
        }
    }
    // The sound the playlist started moved with the contents; so does the pad that holds it.
    if (currentPlaylistPad == a)
        currentPlaylistPad = b;
    else if (currentPlaylistPad == b)
        currentPlaylistPad = a;
    refreshPlaylistLabels(this);
}

void SoundBoard::addRow()
{
    if (rowCount() >= 10)
        return;
    QList<SoundButton *> row;
    for (int c = 0; c < columnCount(); ++c) {
        auto *pad = new SoundButton(ui->MainBoard);
        pad->setBoard(this);
        gridLayout->addWidget(pad, rowCount(), c);
        row.append(pad);
    }
    grid.append(row);
}

void SoundBoard::addColumn()
{
    if (columnCount() >= 10)
        return;
    const int c = columnCount();
    for (int r = 0; r < rowCount(); ++r) {
        auto *pad = new SoundButton(ui->MainBoard);
        pad->setBoard(this);
        gridLayout->addWidget(pad, r, c);
        grid[r].append(pad);
    }
}

void SoundBoard::removeRow()
{
}

void SoundBoard::removeColumn()
{
}

void SoundBoard::clearSoundButtons()
{
}

void SoundBoard::keyPressEvent(QKeyEvent *event)
{
    QWidget::keyPressEvent(event);
}

void SoundBoard::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
}
