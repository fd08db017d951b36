#include "boards/SoundBoard.h"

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

void SoundBoard::setPlaylists(const QList<Playlist> &playlists)
{
    m_playlists = playlists;
}

const QList<Playlist> &SoundBoard::playlists() const
{
    return m_playlists;
}

int SoundBoard::playlistNumberOf(SoundButton *pad) const
{
    Q_UNUSED(pad);
    return 0;
}

int SoundBoard::playlistPositionOf(SoundButton *pad) const
{
    Q_UNUSED(pad);
    return 0;
}

bool SoundBoard::isPlaylistRunning() const
{
    return playlistRunning;
}

void SoundBoard::togglePlaylist(int number)
{
    Q_UNUSED(number);
}

void SoundBoard::advancePlaylist(SoundButton *pad)
{
    Q_UNUSED(pad);
}

void SoundBoard::removePadFromPlaylists(SoundButton *pad)
{
    Q_UNUSED(pad);
}

void SoundBoard::swapPlaylistCells(SoundButton *a, SoundButton *b)
{
    Q_UNUSED(a);
    Q_UNUSED(b);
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
