/*
 * Runs a dialog in which the user drags the tracks of a board's pads into up to three playlists
 * and sets a crossfade for each. The board's pads and stored playlists fill the widgets once, at
 * construction, and from then on the list items and sliders hold the working state. Each item
 * carries its path and grid cell as data, from which the playlists are read back after a drop and
 * again on OK. Only OK writes them to the board, so Cancel leaves the board as it was.
 */
#include "playlists/PlaylistDesigner.h"

#include <QDebug>
#include <QEvent>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSlider>
#include <QSpacerItem>
#include <QTimer>
#include <QVBoxLayout>

#include "boards/SoundBoard.h"
#include "common/Logging.h"
#include "common/Prompts.h"
#include "pads/SoundButton.h"

namespace {
// Panel loops and the stored list both use this size, but the constructor and deletePlaylist also
// address panels 2 and 3 directly, so a change here needs changes there.
constexpr int PlaylistCount = 3;

// Makes a new item on each call because the layout that receives it takes ownership.
QSpacerItem *headerSpacer()
{
    return new QSpacerItem(20, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
}
} // namespace

// The order matters: setupUi creates the widgets that every later step touches, and the sliders
// are connected before restorePlaylists so that restored values reach their labels. A null board
// gives a usable dialog with one empty panel.
PlaylistDesigner::PlaylistDesigner(SoundBoard *board, QWidget *parent)
    : QDialog(parent)
    , ui(new Ui)
    , m_board(board)
{
    setupUi();
    qCDebug(lcPlaylists) << "PLAYLIST CONSTRUCTOR SoundBoard =" << board;

    // Without a board restorePlaylists returns early, so these two calls are what keeps panels 2
    // and 3 hidden.
    ui->panels[1].container->hide();
    ui->panels[2].container->hide();

    // Panel 1 is always shown and so is set up at once; the other playlists are set up when their
    // panel first appears.
    enablePlaylistEditing(ui->panels[0].playlistList);
    for (const Panel &panel : ui->panels)
        configureAvailableTracks(panel.availableTracksList);

    populateAvailableTracks();

    connect(ui->addPlaylistButton, &QPushButton::clicked, this, &PlaylistDesigner::addPlaylist);
    for (const Panel &panel : ui->panels)
        connect(panel.crossfadeSlider, &QSlider::valueChanged, this, &PlaylistDesigner::crossfadeSliderValueChanged);

    restorePlaylists();

    connect(ui->panels[0].headerButton, &QPushButton::clicked, this, &PlaylistDesigner::clearPlaylist1);
    // deletePlaylist takes the 1-based playlist number, not the panel index.
    connect(ui->panels[1].headerButton, &QPushButton::clicked, this, [this] { deletePlaylist(2); });
    connect(ui->panels[2].headerButton, &QPushButton::clicked, this, [this] { deletePlaylist(3); });
}

PlaylistDesigner::~PlaylistDesigner()
{
    // Frees only the struct of pointers; the widgets are descendants of the dialog and are
    // destroyed with it.
    delete ui;
}

void PlaylistDesigner::setupUi()
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("PlaylistDesigner"));
    resize(760, 720);

    ui->mainLayout = new QVBoxLayout(this);
    ui->mainLayout->setObjectName(QStringLiteral("mainLayout"));
    ui->mainLayout->setSpacing(8);

    ui->playlistInstruction = new QLabel(this);
    ui->playlistInstruction->setObjectName(QStringLiteral("playlistInstruction"));
    ui->playlistInstruction->setAlignment(Qt::AlignCenter);
    ui->mainLayout->addWidget(ui->playlistInstruction);

    // Each call appends its panel to the main layout, which puts the panels in number order
    // between the instruction and the add button.
    for (int number = 1; number <= PlaylistCount; ++number)
        setupPanel(number);

    ui->addPlaylistButton = new QPushButton(this);
    ui->addPlaylistButton->setObjectName(QStringLiteral("addPlaylistButton"));
    ui->mainLayout->addWidget(ui->addPlaylistButton);

    ui->buttonLayout = new QHBoxLayout();
    ui->buttonLayout->setObjectName(QStringLiteral("buttonLayout"));
    ui->buttonLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    ui->buttonOK = new QPushButton(this);
    ui->buttonOK->setObjectName(QStringLiteral("buttonOK"));
    ui->buttonLayout->addWidget(ui->buttonOK);
    ui->buttonCancel = new QPushButton(this);
    ui->buttonCancel->setObjectName(QStringLiteral("buttonCancel"));
    ui->buttonLayout->addWidget(ui->buttonCancel);
    ui->mainLayout->addLayout(ui->buttonLayout);

    // Has to follow setupPanel, as it writes to every panel's labels and reads the sliders.
    retranslateUi();
    // Connects slots named on_<object>_<signal> to children by object name, so it must run after
    // all names are set. Renaming buttonOK or buttonCancel without its slot would leave that
    // button without effect.
    QMetaObject::connectSlotsByName(this);
}

// Builds one panel from top to bottom: header, the two lists side by side, then the crossfade
// controls. `number` is 1-based and becomes part of the object names, while the panel array is
// 0-based.
void PlaylistDesigner::setupPanel(int number)
{
    Panel &panel = ui->panels[number - 1];
    const QString n = QString::number(number);
    // The available-tracks names of panel 1 carry no digit.
    const QString availableSuffix = number == 1 ? QString() : n;

    panel.container = new QFrame(this);
    panel.container->setObjectName(QStringLiteral("playlist%1Container").arg(n));
    panel.container->setFrameShape(QFrame::StyledPanel);
    panel.container->setFrameShadow(QFrame::Raised);
    panel.mainLayout = new QVBoxLayout(panel.container);
    panel.mainLayout->setObjectName(QStringLiteral("playlist%1MainLayout").arg(n));
    panel.mainLayout->setSpacing(6);

    panel.header = new QWidget(panel.container);
    panel.header->setObjectName(QStringLiteral("playlist%1Header").arg(n));
    panel.header->setMinimumSize(0, 32);
    panel.headerLayout = new QHBoxLayout(panel.header);
    panel.headerLayout->setObjectName(QStringLiteral("playlist%1HeaderLayout").arg(n));
    panel.headerLayout->setContentsMargins(4, 2, 4, 2);
    panel.headerLayout->addItem(headerSpacer());
    panel.title = new QLabel(panel.header);
    panel.title->setObjectName(QStringLiteral("playlist%1Title").arg(n));
    panel.title->setAlignment(Qt::AlignCenter);
    panel.headerLayout->addWidget(panel.title);
    panel.headerLayout->addItem(headerSpacer());
    panel.headerButton = new QPushButton(panel.header);
    panel.headerButton->setObjectName(number == 1 ? QStringLiteral("clearPlaylist1Button")
                                                  : QStringLiteral("deletePlaylist%1Button").arg(n));
    panel.headerLayout->addWidget(panel.headerButton);
    // The third spacer leaves equal stretch on both sides of the button in panel 1; in the other
    // panels the button stays at the right edge.
    if (number == 1)
        panel.headerLayout->addItem(headerSpacer());
    panel.mainLayout->addWidget(panel.header);

    panel.listsContainer = new QWidget(panel.container);
    panel.listsContainer->setObjectName(QStringLiteral("playlist%1ListsContainer").arg(n));
    panel.listsLayout = new QHBoxLayout(panel.listsContainer);
    panel.listsLayout->setObjectName(QStringLiteral("playlist%1Layout").arg(n));
    panel.listsLayout->setSpacing(8);
    panel.listsLayout->setContentsMargins(0, 0, 0, 0);

    // A titled list in a column of its own, side by side in the panel.
    const auto addColumn = [&panel](QVBoxLayout *&column, QLabel *&title, QListWidget *&list, const QString &columnName,
                                    const QString &titleName, const QString &listName) {
        // The pointers are passed by reference, so these assignments fill the panel's own fields.
        column = new QVBoxLayout();
        column->setObjectName(columnName);
        title = new QLabel(panel.listsContainer);
        title->setObjectName(titleName);
        title->setAlignment(Qt::AlignCenter);
        column->addWidget(title);
        list = new QListWidget(panel.listsContainer);
        list->setObjectName(listName);
        column->addWidget(list);
        // The column was made without a parent; adding it here hands it to the lists layout.
        panel.listsLayout->addLayout(column);
    };
    addColumn(panel.availableTracksColumn, panel.availableTracksTitle, panel.availableTracksList,
              QStringLiteral("availableTracksColumn%1").arg(availableSuffix),
              QStringLiteral("availableTracksTitle%1").arg(availableSuffix),
              QStringLiteral("availableTracksList%1").arg(availableSuffix));
    addColumn(panel.playlistColumn, panel.playlistTracksTitle, panel.playlistList,
              QStringLiteral("playlist%1Column").arg(n), QStringLiteral("playlist%1TracksTitle").arg(n),
              QStringLiteral("playlist%1List").arg(n));
    panel.mainLayout->addWidget(panel.listsContainer);

    panel.crossfadeTitle = new QLabel(panel.container);
    panel.crossfadeTitle->setObjectName(QStringLiteral("crossfadeTitle%1").arg(n));
    panel.crossfadeTitle->setAlignment(Qt::AlignCenter);
    panel.mainLayout->addWidget(panel.crossfadeTitle);
    panel.crossfadeSlider = new QSlider(Qt::Horizontal, panel.container);
    panel.crossfadeSlider->setObjectName(QStringLiteral("crossfadeSlider%1").arg(n));
    // In milliseconds. The slider clamps whatever is set, so a stored crossfade of 12000 would
    // show as 10000 and be saved as 10000 on OK.
    panel.crossfadeSlider->setRange(-10000, 10000);
    panel.crossfadeSlider->setValue(0);
    panel.mainLayout->addWidget(panel.crossfadeSlider);
    panel.crossfadeValueLabel = new QLabel(panel.container);
    panel.crossfadeValueLabel->setObjectName(QStringLiteral("crossfadeValueLabel%1").arg(n));
    panel.crossfadeValueLabel->setAlignment(Qt::AlignCenter);
    panel.mainLayout->addWidget(panel.crossfadeValueLabel);

    ui->mainLayout->addWidget(panel.container);
}

void PlaylistDesigner::retranslateUi()
{
    setWindowTitle(tr("Playlist"));
    ui->playlistInstruction->setText(
        tr("Drag & drop your available files into the playlist and arrange them in your desired order."));
    for (int i = 0; i < PlaylistCount; ++i) {
        Panel &panel = ui->panels[i];
        panel.title->setText(tr("PLAYLIST #%1").arg(i + 1));
        panel.headerButton->setText(i == 0 ? tr("Clear Playlist") : tr("Delete Playlist"));
        panel.availableTracksTitle->setText(tr("AVAILABLE TRACKS"));
        panel.playlistTracksTitle->setText(tr("PLAYLIST"));
        panel.crossfadeTitle->setText(tr("SET CROSSFADE"));
        // Taken from the slider rather than a fixed text, so the label stays right if the texts
        // are set again later.
        panel.crossfadeValueLabel->setText(crossfadeText(panel.crossfadeSlider->value()));
    }
    ui->addPlaylistButton->setText(tr("+ Add Playlist"));
    ui->buttonOK->setText(tr("OK"));
    ui->buttonCancel->setText(tr("Cancel"));
}

// The sign selects the wording and the number is shown without it: -1500 gives "Crossover: 1500
// ms", 800 gives "Gap: 800 ms", and 0 gives "No crossfade".
QString PlaylistDesigner::crossfadeText(int value)
{
    if (value < 0)
        return tr("Crossover: %1 ms").arg(-value);
    if (value > 0)
        return tr("Gap: %1 ms").arg(value);
    return tr("No crossfade");
}

// Makes a playlist accept drops and be rearranged, and registers it for eventFilter. Repeated
// calls are harmless: a panel that was deleted and added again is already registered and is not
// listed twice.
void PlaylistDesigner::enablePlaylistEditing(QListWidget *list)
{
    if (m_playlistLists.contains(list))
        return;
    list->setDragEnabled(true);
    list->setAcceptDrops(true);
    list->setDropIndicatorShown(true);
    list->setDragDropMode(QAbstractItemView::DragDrop);
    // Dragging within a playlist rearranges it; tracks dragged in from the available lists are copied,
    // because those lists start their drags as copies.
    list->setDefaultDropAction(Qt::MoveAction);
    m_playlistLists.append(list);
    // An item view receives its drops on the viewport, so the filter goes there and eventFilter
    // compares against the viewport, not the list.
    list->viewport()->installEventFilter(this);
}

// These lists only give tracks away: nothing can be dropped on them, and a dragged track stays, so
// it can be used several times.
void PlaylistDesigner::configureAvailableTracks(QListWidget *list)
{
    list->setDragEnabled(true);
    list->setDragDropMode(QAbstractItemView::DragOnly);
}

// The text has the form "2;3  kick.wav": row, semicolon, column, two blanks, file name.
// entryFromItem parses this form when an item has lost its data, so the two must change together.
// The item has no owner until the caller adds it to a list.
QListWidgetItem *PlaylistDesigner::makeItem(const QString &path, int row, int column)
{
    auto *item = new QListWidgetItem(
        QStringLiteral("%1;%2  %3").arg(row).arg(column).arg(QFileInfo(path).fileName()));
    // The full path is kept as data because the text shows only the file name.
    item->setData(PathRole, path);
    item->setData(RowRole, row);
    item->setData(ColumnRole, column);
    return item;
}

// Refills from the tracks gathered at construction and does not ask the board again.
void PlaylistDesigner::fillAvailableTracks(QListWidget *list) const
{
    list->clear();
    for (const Track &track : m_availableTracks)
        list->addItem(makeItem(track.path, track.row, track.column));
}

// Scans the grid row by row and skips cells without a pad or a file. The tracks are also
// remembered in m_availableTracks, which fillAvailableTracks and entryFromItem rely on later.
void PlaylistDesigner::populateAvailableTracks()
{
    m_availableTracks.clear();
    for (const Panel &panel : ui->panels)
        panel.availableTracksList->clear();
    if (!m_board)
        return;
    qCDebug(lcPlaylists) << "PLAYLIST:" << "rows =" << m_board->rowCount() << "columns =" << m_board->columnCount();
    for (int row = 0; row < m_board->rowCount(); ++row) {
        for (int column = 0; column < m_board->columnCount(); ++column) {
            SoundButton *pad = m_board->buttonAt(row, column);
            if (!pad || pad->filePath().isEmpty())
                continue;
            const QString path = pad->filePath();
            m_availableTracks.append({path, row, column});
            qCDebug(lcPlaylists) << "PLAYLIST PAD" << row << column << path;
            // Every list needs an item of its own, since an item can belong to only one list.
            for (const Panel &panel : ui->panels)
                panel.availableTracksList->addItem(makeItem(path, row, column));
        }
    }
}

// Loads the board's playlists into the panels and shows as many panels as are needed to reach the
// last playlist that has entries.
void PlaylistDesigner::restorePlaylists()
{
    if (!m_board)
        return;
    m_playlists = m_board->playlists();
    // Fills up with empty playlists or drops those beyond the third, so that the loops below can
    // index all three.
    m_playlists.resize(PlaylistCount);

    // Ends as the number of the last playlist with entries, and at least 1. If only playlist 3 has
    // any, the count is 3 and the empty panel 2 is shown too, so visible panels never have a gap.
    // A crossfade alone does not make a panel visible.
    m_visiblePlaylistCount = 1;
    for (int i = 0; i < PlaylistCount; ++i) {
        if (!m_playlists.at(i).entries.isEmpty())
            m_visiblePlaylistCount = i + 1;
    }

    for (int i = 0; i < PlaylistCount; ++i) {
        Panel &panel = ui->panels[i];
        panel.playlistList->clear();
        // The stored cell and path are shown as they are, even if the pad has since changed. An
        // entry with an empty file name is looked up by its cell when the playlists are collected.
        for (const PlaylistEntry &entry : m_playlists.at(i).entries)
            panel.playlistList->addItem(makeItem(entry.fileName, entry.row, entry.column));
        // A changed value also updates the label through the slider's connection; an unchanged 0
        // already has its text from retranslateUi.
        panel.crossfadeSlider->setValue(m_playlists.at(i).crossfade);
    }

    for (int i = 1; i < PlaylistCount; ++i) {
        const bool shown = m_visiblePlaylistCount > i;
        ui->panels[i].container->setHidden(!shown);
        if (shown)
            enablePlaylistEditing(ui->panels[i].playlistList);
    }
    ui->addPlaylistButton->setEnabled(m_visiblePlaylistCount < PlaylistCount);

    qCDebug(lcPlaylists) << "PLAYLISTS RESTORED:" << m_playlists.size();
    for (int i = 0; i < m_playlists.size(); ++i) {
        qCDebug(lcPlaylists) << "  Playlist" << i + 1 << "entries =" << m_playlists.at(i).entries.size()
                 << "crossfade =" << m_playlists.at(i).crossfade;
    }
}

// Shows the first hidden panel. Visible panels have no gaps, so once the last one appears there is
// nothing more to add and the button is disabled.
void PlaylistDesigner::addPlaylist()
{
    for (int i = 1; i < PlaylistCount; ++i) {
        Panel &panel = ui->panels[i];
        // isHidden reports the panel's own state; isVisible would also be false while the dialog
        // itself is not yet on screen.
        if (!panel.container->isHidden())
            continue;
        panel.container->show();
        fillAvailableTracks(panel.availableTracksList);
        enablePlaylistEditing(panel.playlistList);
        if (i == PlaylistCount - 1)
            ui->addPlaylistButton->setEnabled(false);
        return;
    }
}

void PlaylistDesigner::clearPlaylist1()
{
    const auto answer = Prompts::question(this, tr("Clear Playlist"), tr("Are you sure you want to clear this playlist?"),
                                          QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    // Any answer other than Yes, including a closed prompt, leaves the playlist alone.
    if (answer != QMessageBox::Yes)
        return;
    ui->panels[0].playlistList->clear();
    // Resets the label too, through valueChanged. The board keeps its old playlist until OK.
    ui->panels[0].crossfadeSlider->setValue(0);
}

// Removes playlist 2 or 3 and keeps the visible panels adjacent. Playlist 1 is refused because its
// panel always stays and can only be cleared. Each path hides exactly one panel, so the add button
// is enabled again in all of them.
void PlaylistDesigner::deletePlaylist(int playlistIndex)
{
    if (playlistIndex != 2 && playlistIndex != 3)
        return;
    const auto answer = Prompts::question(this, tr("Delete Playlist"), tr("Are you sure you want to delete this playlist?"),
                                          QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (answer != QMessageBox::Yes)
        return;

    Panel &second = ui->panels[1];
    Panel &third = ui->panels[2];
    if (playlistIndex == 3) {
        third.playlistList->clear();
        third.crossfadeSlider->setValue(0);
        third.container->hide();
        ui->addPlaylistButton->setEnabled(true);
    } else if (!third.container->isHidden()) {
        // Playlist #3 moves down into slot #2.
        second.playlistList->clear();
        // The originals still belong to the third list, so copies are added, with their path and
        // cell data. With playlists A, B and C, deleting the second leaves A and C, and panel 3 is
        // hidden.
        for (int i = 0; i < third.playlistList->count(); ++i)
            second.playlistList->addItem(third.playlistList->item(i)->clone());
        // Must be read before the third slider is reset below, or playlist C's crossfade would be
        // lost.
        second.crossfadeSlider->setValue(third.crossfadeSlider->value());
        third.playlistList->clear();
        third.crossfadeSlider->setValue(0);
        third.container->hide();
        ui->addPlaylistButton->setEnabled(true);
    } else {
        second.playlistList->clear();
        second.crossfadeSlider->setValue(0);
        second.container->hide();
        ui->addPlaylistButton->setEnabled(true);
    }
}

// One slot serves all three sliders and finds its panel through sender(). Called directly, not by
// a signal, it matches no slider and changes nothing.
void PlaylistDesigner::crossfadeSliderValueChanged(int value)
{
    for (Panel &panel : ui->panels) {
        if (sender() == panel.crossfadeSlider) {
            panel.crossfadeValueLabel->setText(crossfadeText(value));
            return;
        }
    }
}

// Watches the viewports of the editable playlists for drops. The filter sees a drop before the
// list does, so it only schedules the collecting.
bool PlaylistDesigner::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Drop) {
        for (QListWidget *list : std::as_const(m_playlistLists)) {
            if (watched == list->viewport()) {
                // Collect once the list has taken the dropped items in.
                QTimer::singleShot(0, this, [this] { collectPlaylists(); });
                break;
            }
        }
    }
    // The drop is passed on, not consumed; returning true here would keep the list from ever
    // receiving it.
    return QDialog::eventFilter(watched, event);
}

// Reads one playlist step from an item. The data roles are used if they hold a path; otherwise the
// cell is parsed from the text and looked up among the available tracks. When that fails too, the
// entry is returned with an empty file name and whatever cell the roles gave, which is 0;0 if they
// are absent.
PlaylistEntry PlaylistDesigner::entryFromItem(QListWidgetItem *item, int index) const
{
    PlaylistEntry entry;
    entry.fileName = item->data(PathRole).toString();
    entry.row = item->data(RowRole).toInt();
    entry.column = item->data(ColumnRole).toInt();
    // The order number comes from the item's place in the list, so moving items renumbers them at
    // the next collecting.
    entry.position = index + 1;
    if (!entry.fileName.isEmpty())
        return entry;

    // An item without its roles (dropped in from elsewhere): find the track by the cell in its text.
    const QString text = item->text();
    const int semicolon = text.indexOf(QLatin1Char(';'));
    // Covers both a missing semicolon (-1) and one at the very start, which leaves no row to read.
    if (semicolon <= 0)
        return entry;
    const int blank = text.indexOf(QLatin1Char(' '), semicolon + 1);
    bool rowOk = false;
    bool columnOk = false;
    const int row = text.left(semicolon).toInt(&rowOk);
    // For "2;3  kick.wav" the semicolon is at 1 and the blank at 3, so one character, "3", is
    // taken. Without a blank the length -1 takes the rest of the text.
    const int column = text.mid(semicolon + 1, blank < 0 ? -1 : blank - semicolon - 1).toInt(&columnOk);
    if (!rowOk || !columnOk)
        return entry;
    for (const Track &track : m_availableTracks) {
        if (track.row == row && track.column == column) {
            entry.fileName = track.path;
            entry.row = track.row;
            entry.column = track.column;
            // Repairs the item itself, so the next collecting finds its path without parsing the
            // text.
            item->setData(PathRole, track.path);
            item->setData(RowRole, track.row);
            item->setData(ColumnRole, track.column);
            break;
        }
    }
    return entry;
}

// Rebuilds m_playlists from the widgets, replacing what was there. Hidden panels are read as well;
// they have no items and so give playlists without entries.
void PlaylistDesigner::collectPlaylists()
{
    // Without a board the list was never filled, and indexing it below needs all three elements.
    m_playlists.resize(PlaylistCount);
    for (int n = 0; n < PlaylistCount; ++n) {
        const Panel &panel = ui->panels[n];
        Playlist &playlist = m_playlists[n];
        playlist.entries.clear();
        for (int i = 0; i < panel.playlistList->count(); ++i) {
            QListWidgetItem *item = panel.playlistList->item(i);
            const PlaylistEntry entry = entryFromItem(item, i);
            if (n == 0) {
                qCDebug(lcPlaylists) << "PLAYLIST ITEM" << i << "text =" << item->text() << "path =" << entry.fileName
                         << "row =" << entry.row << "column =" << entry.column;
            }
            playlist.entries.append(entry);
        }
        playlist.crossfade = panel.crossfadeSlider->value();
    }
    for (int n = 0; n < PlaylistCount; ++n) {
        const Playlist &playlist = m_playlists.at(n);
        if (playlist.entries.isEmpty())
            continue;
        qCDebug(lcPlaylists) << "PLAYLIST DATA" << n + 1 << "crossfade =" << playlist.crossfade;
        for (const PlaylistEntry &entry : playlist.entries) {
            qCDebug(lcPlaylists).nospace() << "  P" << n + 1 << "/" << entry.position << " row = " << entry.row
                               << " column = " << entry.column << " " << entry.fileName;
        }
    }
}

// Saves and closes. The flag is set before any work and is not cleared here, so a second click
// that arrives meanwhile cannot save again.
void PlaylistDesigner::on_buttonOK_clicked()
{
    qCDebug(lcPlaylists) << ">>> OK SLOT ENTER" << "this =" << this << "m_confirming =" << m_confirming;
    if (m_confirming) {
        qCDebug(lcPlaylists) << ">>> OK SLOT IGNORED - already confirming";
        return;
    }
    m_confirming = true;
    qCDebug(lcPlaylists) << ">>> OK SLOT ACCEPTING";
    ui->buttonOK->setEnabled(false);
    // Needed even though drops already collect: slider moves, clearing and deleting change only
    // the widgets, and would otherwise not reach the board.
    collectPlaylists();
    if (m_board)
        m_board->setPlaylists(m_playlists);
    qCDebug(lcPlaylists) << "Playlist confirmed";
    // Without a board nothing is saved, but the dialog still closes as accepted.
    accept();
}

void PlaylistDesigner::on_buttonCancel_clicked()
{
    // Nothing has to be undone, since edits so far live only in this dialog.
    reject();
}
