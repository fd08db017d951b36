#include "boards/SoundBoard.h"

#include <QApplication>
#include <QDebug>
#include <QEvent>
#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QKeySequence>
#include <QPainter>
#include <QSpacerItem>
#include <QToolButton>
#include <QVBoxLayout>

#include "common/Logging.h"
#include "pads/SoundButton.h"

namespace {

constexpr int kMaxCells = 10;
constexpr float kFloorDb = -70.0f;

// The row and column buttons name icons the resources may not carry; a QIcon of a missing file is
// not null and would blank the button, so without the file the button shows its text.
QIcon iconIfPresent(const QString &path)
{
    return QFile::exists(path) ? QIcon(path) : QIcon();
}

} // namespace

SoundBoard::SoundBoard(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui)
{
    setupUi();
    m_boardColor = QColor(80, 80, 80);
    // The board and its pads are drawn in the application's font, whatever font the widget that holds
    // the board has for itself (the board selector's tabs are bold).
    QFont font = QApplication::font(this);
    font.setResolveMask(QFont::AllPropertiesResolved);
    setFont(font);

    gridLayout = new QGridLayout(ui->MainBoard);
    gridLayout->setObjectName(QStringLiteral("gridLayout"));
    gridLayout->setContentsMargins(0, 0, 0, 0);
    gridLayout->setSpacing(0);

    SoundButton *pad = createPad();
    grid.append({pad});
    gridLayout->addWidget(pad, 0, 0);

    connect(ui->AddRowButton, &QToolButton::released, this, &SoundBoard::addRow);
    connect(ui->RemoveRawButton, &QToolButton::released, this, &SoundBoard::removeRow);
    connect(ui->AddColumnButton, &QToolButton::released, this, &SoundBoard::addColumn);
    connect(ui->RemoveColumnButton, &QToolButton::released, this, &SoundBoard::removeColumn);

    ui->RemoveColumnButton->setEnabled(false);
    ui->RemoveRawButton->setEnabled(false);

    setFocusPolicy(Qt::StrongFocus);
}

SoundBoard::~SoundBoard()
{
    // The pads go first and without telling the board, which is half destroyed by the time QWidget's
    // destructor would delete them.
    for (const QList<SoundButton *> &row : qAsConst(grid)) {
        for (SoundButton *pad : row) {
            disconnect(pad, nullptr, this, nullptr);
            delete pad;
        }
    }
    grid.clear();
    padMeters.clear();
    delete ui;
}

void SoundBoard::setupUi()
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("SoundBoard"));
    resize(400, 300);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);

    ui->verticalLayout = new QVBoxLayout(this);
    ui->verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    ui->verticalLayout->setSpacing(2);
    ui->verticalLayout->setContentsMargins(2, 2, 2, 2);

    ui->widget_2 = new QWidget(this);
    ui->widget_2->setObjectName(QStringLiteral("widget_2"));
    ui->widget_2->setMaximumSize(16777215, 24);
    ui->horizontalLayout_2 = new QHBoxLayout(ui->widget_2);
    ui->horizontalLayout_2->setObjectName(QStringLiteral("horizontalLayout_2"));
    ui->horizontalLayout_2->setContentsMargins(-1, 0, -1, 0);
    ui->horizontalLayout_2->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));

    ui->RemoveColumnButton = new QToolButton(ui->widget_2);
    ui->RemoveColumnButton->setObjectName(QStringLiteral("RemoveColumnButton"));
    ui->RemoveColumnButton->setMinimumSize(20, 0);
    ui->RemoveColumnButton->setIcon(iconIfPresent(QStringLiteral(":/icon/remove")));
    ui->RemoveColumnButton->setIconSize(QSize(16, 16));
    ui->horizontalLayout_2->addWidget(ui->RemoveColumnButton);

    ui->AddColumnButton = new QToolButton(ui->widget_2);
    ui->AddColumnButton->setObjectName(QStringLiteral("AddColumnButton"));
    ui->AddColumnButton->setIcon(iconIfPresent(QStringLiteral(":/icon/add")));
    ui->AddColumnButton->setIconSize(QSize(16, 16));
    ui->horizontalLayout_2->addWidget(ui->AddColumnButton);

    ui->verticalLayout->addWidget(ui->widget_2);

    ui->widget = new QWidget(this);
    ui->widget->setObjectName(QStringLiteral("widget"));
    ui->horizontalLayout = new QHBoxLayout(ui->widget);
    ui->horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    ui->horizontalLayout->setSpacing(2);
    ui->horizontalLayout->setContentsMargins(0, 0, 0, 0);

    ui->widget_4 = new QWidget(ui->widget);
    ui->widget_4->setObjectName(QStringLiteral("widget_4"));
    ui->widget_4->setMaximumSize(24, 16777215);
    ui->verticalLayout_2 = new QVBoxLayout(ui->widget_4);
    ui->verticalLayout_2->setObjectName(QStringLiteral("verticalLayout_2"));
    ui->verticalLayout_2->setContentsMargins(0, 9, 0, -1);
    ui->verticalLayout_2->addItem(new QSpacerItem(17, 199, QSizePolicy::Minimum, QSizePolicy::Expanding));

    ui->RemoveRawButton = new QToolButton(ui->widget_4);
    ui->RemoveRawButton->setObjectName(QStringLiteral("RemoveRawButton"));
    ui->RemoveRawButton->setMinimumSize(20, 0);
    ui->RemoveRawButton->setIcon(iconIfPresent(QStringLiteral(":/icon/remove")));
    ui->RemoveRawButton->setIconSize(QSize(16, 16));
    ui->verticalLayout_2->addWidget(ui->RemoveRawButton);

    ui->AddRowButton = new QToolButton(ui->widget_4);
    ui->AddRowButton->setObjectName(QStringLiteral("AddRowButton"));
    ui->AddRowButton->setMinimumSize(20, 0);
    ui->AddRowButton->setIcon(iconIfPresent(QStringLiteral(":/icon/add")));
    ui->AddRowButton->setIconSize(QSize(16, 16));
    ui->verticalLayout_2->addWidget(ui->AddRowButton);

    ui->horizontalLayout->addWidget(ui->widget_4);

    ui->MainBoard = new QWidget(ui->widget);
    ui->MainBoard->setObjectName(QStringLiteral("MainBoard"));
    ui->MainBoard->installEventFilter(this);
    ui->horizontalLayout->addWidget(ui->MainBoard);

    ui->verticalLayout->addWidget(ui->widget);

    retranslateUi();
}

void SoundBoard::retranslateUi()
{
    setWindowTitle(tr("Form"));
    ui->RemoveColumnButton->setText(tr("-"));
    ui->AddColumnButton->setText(tr("+"));
    ui->RemoveRawButton->setText(tr("-"));
    ui->AddRowButton->setText(tr("+"));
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
    rows = qBound(1, rows, kMaxCells);
    columns = qBound(1, columns, kMaxCells);
    while (columnCount() < columns)
        addColumn();
    while (rowCount() < rows)
        addRow();
}

void SoundBoard::setLoadPriority(int priority)
{
    if (priority == m_loadPriority)
        return;
    m_loadPriority = priority;
    for (const QList<SoundButton *> &row : std::as_const(grid)) {
        for (SoundButton *pad : row)
            pad->setLoadPriority(priority);
    }
}

void SoundBoard::setHeadsWanted(bool wanted)
{
    for (const QList<SoundButton *> &row : std::as_const(grid)) {
        for (SoundButton *pad : row)
            pad->setHeadWanted(wanted);
    }
}

qint64 SoundBoard::decodedStartBytes() const
{
    qint64 bytes = 0;
    for (const QList<SoundButton *> &row : std::as_const(grid)) {
        for (SoundButton *pad : row)
            bytes += pad->decodedStartBytes();
    }
    return bytes;
}

void SoundBoard::setBoardColor(const QColor &color)
{
    if (!color.isValid())
        return;
    m_boardColor = color;
    m_boardColorPainted = true;
    ui->MainBoard->update();
}

bool SoundBoard::eventFilter(QObject *watched, QEvent *event)
{
    // The board's colour behind the pads, painted here rather than by a style sheet: a style sheet on
    // the board would style each of its pads' widgets through it, which costs memory for every one.
    if (watched == ui->MainBoard && event->type() == QEvent::Paint && m_boardColorPainted) {
        QColor opaque = m_boardColor; // the colour's opacity is kept, not shown
        opaque.setAlpha(255);
        QPainter p(ui->MainBoard);
        p.fillRect(ui->MainBoard->rect(), opaque);
    }
    return QWidget::eventFilter(watched, event);
}

QColor SoundBoard::boardColor() const
{
    return m_boardColor;
}

void SoundBoard::setPadSwapLocked(bool locked)
{
    m_padSwapLocked = locked;
}

bool SoundBoard::padSwapLocked() const
{
    return m_padSwapLocked;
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

void SoundBoard::endPlaylist()
{
    cancelQueuedStep();
    playlistRunning = false;
    activePlaylist = 0;
    currentPlaylistPad = nullptr;
    m_currentPlaylistStep = -1;
    m_handedOver = nullptr;
}

void SoundBoard::cancelQueuedStep()
{
    if (m_queuedPad)
        m_queuedPad->cancelQueue();
    m_queuedPad = nullptr;
    m_queuedStep = -1;
}

void SoundBoard::queueNextStep()
{
    cancelQueuedStep();
    const int n = activePlaylist;
    if (!playlistRunning || n < 1 || n > m_playlists.size() || !currentPlaylistPad)
        return;
    const Playlist &playlist = m_playlists.at(n - 1);
    const int step = m_currentPlaylistStep + 1;
    if (m_currentPlaylistStep < 0 || step >= playlist.entries.size())
        return;
    SoundButton *next = padOfEntry(this, playlist.entries.at(step));
    // Not possible for a cell that follows itself or is not loaded yet: then the next step starts
    // when this one has finished, as it always did.
    if (next && next != currentPlaylistPad && next->queueAfter(currentPlaylistPad, playlist.crossfade)) {
        m_queuedPad = next;
        m_queuedStep = step;
    }
}

void SoundBoard::onStepStartedFromQueue(SoundButton *pad)
{
    if (!pad || pad != m_queuedPad)
        return;
    // The step before sounds on only while the two crossfade; its end then starts nothing.
    m_handedOver = currentPlaylistPad && currentPlaylistPad->isPlaying() ? currentPlaylistPad : nullptr;
    currentPlaylistPad = pad;
    m_currentPlaylistStep = m_queuedStep;
    m_queuedPad = nullptr;
    m_queuedStep = -1;
    queueNextStep();
}

void SoundBoard::stopAll(int fadeMs)
{
    endPlaylist();
    for (const QList<SoundButton *> &row : std::as_const(grid)) {
        for (SoundButton *pad : row)
            pad->stopWithFade(fadeMs);
    }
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
        if (m_handedOver)
            m_handedOver->stopFromPlaylist();
        endPlaylist();
        return;
    }
    activePlaylist = number;
    const QList<PlaylistEntry> &entries = m_playlists.at(number - 1).entries;
    if (entries.isEmpty())
        return;
    // A press while the playlist's last step fades out cuts it, as a second stop does, and starts
    // nothing.
    bool cut = false;
    for (const PlaylistEntry &entry : entries) {
        SoundButton *pad = padOfEntry(this, entry);
        if (pad && pad->isFading()) {
            pad->stopFromPlaylist();
            cut = true;
        }
    }
    if (cut) {
        activePlaylist = 0;
        return;
    }
    playlistRunning = true;
    m_currentPlaylistStep = 0;
    currentPlaylistPad = padOfEntry(this, entries.first());
    // A first step on a missing cell plays nothing; the playlist counts as running until toggled off.
    if (currentPlaylistPad) {
        currentPlaylistPad->startFromPlaylist();
        queueNextStep();
    }
}

void SoundBoard::advancePlaylist(SoundButton *pad)
{
    if (!pad)
        return;
    if (pad == m_handedOver) {
        m_handedOver = nullptr; // the end of a crossfade: the next step is playing already
        return;
    }
    if (m_queuedPad && pad == currentPlaylistPad)
        return; // the readied next step starts from the mixer, after the gap if there is one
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
        queueNextStep();
        return;
    }
    qCDebug(lcBoards) << "PLAYLIST END" << "P" << n;
    endPlaylist();
}

void SoundBoard::removePadFromPlaylists(SoundButton *pad)
{
    if (!pad)
        return;
    cancelQueuedStep(); // the steps change: the next one starts when this one has finished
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
    // A readied hand-over does not follow sounds that change places (the mixer has dropped it);
    // the next step then starts when the playing one has finished.
    cancelQueuedStep();
    a->cancelQueue();
    b->cancelQueue();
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
    if (rowCount() >= kMaxCells)
        return;
    const int n = rowCount();
    QList<SoundButton *> row;
    for (int c = 0; c < columnCount(); ++c) {
        SoundButton *pad = createPad();
        gridLayout->addWidget(pad, n, c);
        row.append(pad);
    }
    grid.append(row);
    if (rowCount() >= kMaxCells)
        ui->AddRowButton->setEnabled(false);
    ui->RemoveRawButton->setEnabled(true);
}

void SoundBoard::addColumn()
{
    if (columnCount() >= kMaxCells)
        return;
    const int c = columnCount();
    for (int r = 0; r < rowCount(); ++r) {
        SoundButton *pad = createPad();
        gridLayout->addWidget(pad, r, c);
        grid[r].append(pad);
    }
    if (columnCount() >= kMaxCells)
        ui->AddColumnButton->setEnabled(false);
    ui->RemoveColumnButton->setEnabled(true);
}

void SoundBoard::removeRow()
{
    if (rowCount() < 2)
        return;
    const QList<SoundButton *> row = grid.takeLast();
    for (SoundButton *pad : row)
        destroyPad(pad);
    if (rowCount() <= 1)
        ui->RemoveRawButton->setEnabled(false);
    ui->AddRowButton->setEnabled(true);
}

void SoundBoard::removeColumn()
{
    if (columnCount() < 2)
        return;
    for (QList<SoundButton *> &row : grid)
        destroyPad(row.takeLast());
    if (columnCount() <= 1)
        ui->RemoveColumnButton->setEnabled(false);
    ui->AddColumnButton->setEnabled(true);
}

void SoundBoard::clearSoundButtons()
{
    for (const QList<SoundButton *> &row : qAsConst(grid)) {
        for (SoundButton *pad : row)
            pad->resetSource();
    }
}

bool SoundBoard::triggerShortcut(int key, Qt::KeyboardModifiers modifiers)
{
    if (modifiers != Qt::NoModifier)
        return false;
    for (const QList<SoundButton *> &row : qAsConst(grid)) {
        for (SoundButton *pad : row) {
            if (pad->shortcutKey() != key)
                continue;
            qCDebug(lcBoards) << "Shortcut trigger:" << QKeySequence(key).toString(QKeySequence::PortableText);
            pad->triggerByShortcut();
            return true;
        }
    }
    return false;
}

void SoundBoard::keyPressEvent(QKeyEvent *event)
{
    if (triggerShortcut(event->key(), event->modifiers()))
        event->accept();
    else
        event->ignore(); // travels on to the parent widgets
}

void SoundBoard::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslateUi();
    QWidget::changeEvent(event);
}

SoundButton *SoundBoard::createPad()
{
    auto *pad = new SoundButton(ui->MainBoard);
    pad->setBoard(this);
    pad->setLoadPriority(m_loadPriority);
    return pad;
}

void SoundBoard::watchPad(SoundButton *pad)
{
    // A pad is in padMeters from its first report until it stops: the maxima pass over the pads that
    // sound, not over the whole board (a pad at rest is at the floor and changes none of them).
    const auto meterOf = [this, pad]() -> PadMeter & {
        auto it = padMeters.find(pad);
        if (it == padMeters.end())
            it = padMeters.insert(pad, PadMeter{{kFloorDb, kFloorDb}, {kFloorDb, kFloorDb}, {false, false}});
        return *it;
    };
    connect(pad, &SoundButton::audioLevelChanged, this, [this, meterOf](float l, float r) {
        meterOf().level = {l, r};
        emitLevels();
    });
    connect(pad, &SoundButton::audioPeakChanged, this, [this, meterOf](float l, float r) {
        meterOf().peak = {l, r};
        emitLevels();
    });
    connect(pad, &SoundButton::audioClipChanged, this, [this, meterOf](bool l, bool r) {
        meterOf().clip = {l, r};
        emitLevels();
    });
    connect(pad, &SoundButton::audioPlaybackStopped, this, [this, pad]() {
        padMeters.remove(pad);
        emitLevels();
    });
    connect(pad, &SoundButton::audioPlaybackFinished, this, [this, pad]() { advancePlaylist(pad); });
    connect(pad, &SoundButton::startedFromQueue, this, [this, pad]() { onStepStartedFromQueue(pad); });
}

void SoundBoard::destroyPad(SoundButton *pad)
{
    padMeters.remove(pad);
    // A pad that plays stops with its deletion; what it reports on the way out is no longer the board's.
    disconnect(pad, nullptr, this, nullptr);
    delete pad;
}

void SoundBoard::emitLevels()
{
    // The floor is where the maxima start; qMax keeps the floor against a NaN from a pad.
    float levelLeft = kFloorDb, levelRight = kFloorDb;
    float peakLeft = kFloorDb, peakRight = kFloorDb;
    bool clipLeft = false, clipRight = false;
    for (const PadMeter &meter : qAsConst(padMeters)) {
        levelLeft = qMax(levelLeft, meter.level.first);
        levelRight = qMax(levelRight, meter.level.second);
        peakLeft = qMax(peakLeft, meter.peak.first);
        peakRight = qMax(peakRight, meter.peak.second);
        clipLeft = clipLeft || meter.clip.first;
        clipRight = clipRight || meter.clip.second;
    }
    emit audioLevelChanged(levelLeft, levelRight);
    emit audioPeakChanged(peakLeft, peakRight);
    emit audioClipChanged(clipLeft, clipRight);
}
