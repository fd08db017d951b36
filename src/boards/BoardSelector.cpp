/*
 * Keeps a list of boards in step with a tab widget whose tab 0 is the "+" tab, so board i sits at
 * tab i + 1. Boards come in through addBoard(), cloneBoard() or replaceBoards(), which builds the
 * last board at once and queues the others in m_pending; finishBoards() builds that queue early
 * for callers that need the whole list. Each change of tab updates m_loadOrder, which sets the
 * decoding priorities, and starts a timer after which m_seen decides which boards keep their
 * decoded starts. Dialogs can let the list change, so boards are looked up again by pointer once a
 * dialog closes.
 */
#include "boards/BoardSelector.h"

#include <algorithm>

#include <QAction>
#include <QDebug>
#include <QElapsedTimer>
#include <QEvent>
#include <QFont>
#include <QApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QTimer>
#include <QVBoxLayout>

#include "boards/KVDTabBar.h"
#include "boards/KVDTabWidget.h"
#include "boards/SoundBoard.h"
#include "common/Logging.h"
#include "common/MenuStyle.h"
#include "common/Prompts.h"
#include "pads/PaintBudget.h"
#include "pads/SoundButton.h"

namespace {

// Given to each board made by insertBoard(), as board colour and tab text colour alike; it stays
// when a project's board has no valid colour.
const QColor kDefaultBoardColor(80, 80, 80);

} // namespace

BoardSelector::BoardSelector(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui)
{
    setupUi();
    ui->tabWidget->setTabsClosable(false);
    // Added while the tab widget is still empty, so it takes index 0. The index arithmetic of the
    // whole class, board i at tab i + 1, rests on this tab staying there.
    ui->tabWidget->addTab(new QWidget(), QStringLiteral("+"));
    ui->tabWidget->tabBar()->setCursor(Qt::PointingHandCursor);

    connect(ui->tabWidget->kvdTabBar(), &KVDTabBar::addBoardRequested, this, [this]() {
        addBoard(tr("New Board"));
        // addBoard() has already selected the new tab, except while a project is being read, when
        // it only notes the tab; then this line is what shows it.
        ui->tabWidget->setCurrentIndex(ui->tabWidget->count() - 1);
    });
    connect(ui->tabWidget, &KVDTabWidget::tabSettingsClicked, this, &BoardSelector::openTabSettings);
    connect(ui->tabWidget, &KVDTabWidget::tabMoved, this, &BoardSelector::tabMoved);
    connect(ui->tabWidget, &QTabWidget::currentChanged, this, &BoardSelector::boardShown);
    // A project being read shows each board as it adds it; only the board still shown once the event loop
    // runs again has been seen.
    m_residencyTimer = new QTimer(this);
    // Single shot with no delay: several starts within one turn of the event loop end in a single
    // applyResidency().
    m_residencyTimer->setSingleShot(true);
    m_residencyTimer->setInterval(0);
    connect(m_residencyTimer, &QTimer::timeout, this, &BoardSelector::applyResidency);
}

// Walks the boards seen, most recent first, and keeps each one that still fits the budget. The
// walk doesn't stop at one that is too large: with 256 MB and boards of 200, 100 and 50 MB, the
// first is kept, the second would make 300 and is passed over, and the third is kept at 250.
// Boards missing from m_seen are told that their starts aren't wanted.
void BoardSelector::applyResidency()
{
    // With the "+" tab or no tab current this is negative, and m_seen stays as it was.
    const int index = ui->tabWidget->currentIndex() - 1;
    if (index >= 0 && index < boards.size())
        m_seen.shown(boards.at(index));
    // Widened before multiplying: from 2048 MB on, the byte count no longer fits a 32-bit int.
    const qint64 budget = qint64(m_budgetMb) * 1024 * 1024;
    qint64 used = 0;
    QList<const SoundBoard *> kept;
    for (const SoundBoard *board : m_seen.recent()) {
        const qint64 bytes = board->decodedStartBytes();
        // The empty check lets the most recently seen board in whatever its size, even when it
        // alone exceeds the budget.
        if (kept.isEmpty() || used + bytes <= budget) {
            kept.append(board);
            used += bytes;
        }
    }
    for (SoundBoard *board : std::as_const(boards))
        board->setHeadsWanted(kept.contains(board));
}

// Takes a tab index, not a board position. It runs on each change of the current tab, and
// addBoard() calls it directly while a project is read, when no tab change comes. Only the load
// order is updated here; m_seen waits for applyResidency().
void BoardSelector::boardShown(int p_index)
{
    if (p_index < 1 || p_index - 1 >= boards.size())
        return;
    m_loadOrder.shown(boards.at(p_index - 1));
    applyLoadOrder();
}

// Hands out all priorities again, since showing one board can shift the rank of the others. The
// board shown now gets 65536, the one before it 65535, and a board never shown gets 0.
void BoardSelector::applyLoadOrder()
{
    // The pads of the board on show decode first, then those of the boards shown before it.
    for (SoundBoard *board : std::as_const(boards))
        board->setLoadPriority(m_loadOrder.priorityOf(board));
    m_residencyTimer->start();
}

BoardSelector::~BoardSelector()
{
    // The boards outlive this body (they are deleted with the tab widget); what they might still
    // report must not reach a half-destroyed selector.
    for (SoundBoard *board : std::as_const(boards))
        disconnect(board, nullptr, this, nullptr);
    // Frees only the struct of pointers; the layout and the tab widget are children of this widget
    // and go with the QWidget destructor.
    delete ui;
}

void BoardSelector::setupUi()
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("BoardSelector"));
    resize(400, 300);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);

    ui->verticalLayout = new QVBoxLayout(this);
    ui->verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    ui->verticalLayout->setContentsMargins(0, 0, 0, 0);

    ui->tabWidget = new KVDTabWidget(this);
    ui->tabWidget->setObjectName(QStringLiteral("tabWidget"));
    QFont font = ui->tabWidget->font();
    font.setPointSize(10);
    font.setWeight(QFont::Bold);
    ui->tabWidget->setFont(font);
    ui->tabWidget->setTabsClosable(true);
    ui->tabWidget->setMovable(false);
    ui->verticalLayout->addWidget(ui->tabWidget);

    retranslateUi();
    ui->tabWidget->setCurrentIndex(-1);
}

void BoardSelector::retranslateUi()
{
    setWindowTitle(tr("Form"));
}

int BoardSelector::boardCount() const
{
    finishBoards();
    return int(boards.size());
}

SoundBoard *BoardSelector::boardAt(int i) const
{
    finishBoards();
    return (i >= 0 && i < boards.size()) ? boards.at(i) : nullptr;
}

QString BoardSelector::boardName(int i) const
{
    finishBoards();
    // count() includes the "+" tab, so one is taken off: three boards make four tabs, and i may
    // run from 0 to 2.
    if (i < 0 || i >= ui->tabWidget->count() - 1)
        return QString();
    return ui->tabWidget->tabText(i + 1);
}

QColor BoardSelector::boardTabColor(int i) const
{
    finishBoards();
    if (i < 0 || i >= ui->tabWidget->count() - 1)
        return QColor();
    return ui->tabWidget->tabBar()->tabTextColor(i + 1);
}

// Changes the tab text only, not the board's own colour. An invalid colour is turned away here
// because QTabBar would take it as a request for its default text colour.
void BoardSelector::setBoardTabColor(int i, const QColor &color)
{
    finishBoards();
    if (i < 0 || i >= ui->tabWidget->count() - 1 || !color.isValid())
        return;
    ui->tabWidget->tabBar()->setTabTextColor(i + 1, color);
}

QString BoardSelector::commandMidiBinding(const QString &command) const
{
    return m_commandMidiBindings.value(command);
}

// Since an empty binding removes its entry, the map holds no empty texts, and an empty result from
// commandMidiBinding() means that the command is unbound.
void BoardSelector::setCommandMidiBinding(const QString &command, const QString &binding)
{
    if (binding.isEmpty())
        m_commandMidiBindings.remove(command);
    else
        m_commandMidiBindings.insert(command, binding);
}

QMap<QString, QString> BoardSelector::commandMidiBindings() const
{
    return m_commandMidiBindings;
}

void BoardSelector::clearCommandMidiBindings()
{
    m_commandMidiBindings.clear();
}

KVDTabWidget *BoardSelector::tabWidget() const
{
    finishBoards();
    return ui->tabWidget;
}

// The state is remembered as well as passed on, because insertBoard() and cloneBoard() give it to
// boards made later. That also covers boards still waiting in m_pending, so they needn't be built
// here.
void BoardSelector::setPadSwapLocked(bool locked)
{
    m_padSwapLocked = locked;
    for (SoundBoard *board : std::as_const(boards))
        board->setPadSwapLocked(locked);
}

void BoardSelector::setTabSwapLocked(bool locked)
{
    ui->tabWidget->kvdTabBar()->setTabMovesLocked(locked);
}

void BoardSelector::addBoard(QString p_name)
{
    finishBoards();
    // The tab the new board will get, worked out before the list grows: with three boards it goes
    // to position 3 and tab 4.
    const int index = int(boards.size()) + 1;
    insertBoard(int(boards.size()), p_name);
    if (m_readingProject) {
        // The current tab is left alone while reading, so no currentChanged signal arrives for
        // this board. Its tab is noted for the end of the reading, and the load order is told by
        // hand.
        m_boardToShow = index;
        boardShown(index);
        return;
    }
    ui->tabWidget->setCurrentIndex(index);
    ui->tabWidget->setFocus(Qt::OtherFocusReason);
}

// Takes a position from 0 to boards.size(), which the callers must ensure, and makes an empty
// board there without selecting it. The list is extended before the tab is inserted, so a
// currentChanged signal raised by the insertion finds the board already listed.
SoundBoard *BoardSelector::insertBoard(int position, const QString &name)
{
    auto *board = new SoundBoard(ui->tabWidget);
    connectLevels(board);
    boards.insert(position, board);
    const int index = ui->tabWidget->insertTab(position + 1, board, name);
    board->setBoardColor(kDefaultBoardColor);
    board->setPadSwapLocked(m_padSwapLocked);
    ui->tabWidget->tabBar()->setTabTextColor(index, kDefaultBoardColor);
    return board;
}

// Expects a valid position and asks nothing. removeTab() only detaches the page, so the board is
// deleted here, after it has left both orders: they hold plain pointers, and applyResidency()
// dereferences those in m_seen.
void BoardSelector::removeBoardAt(int position)
{
    ui->tabWidget->removeTab(position + 1);
    SoundBoard *board = boards.takeAt(position);
    m_loadOrder.removed(board);
    m_seen.removed(board);
    delete board;
}

void BoardSelector::setReadingProject(bool reading)
{
    finishBoards();
    // Calls don't nest: a repeated true keeps the tab noted so far, and the first false ends the
    // reading.
    if (reading == m_readingProject)
        return;
    m_readingProject = reading;
    if (reading) {
        m_boardToShow = -1;
        return;
    }
    // The upper bound matters because boards may have been removed since the tab was noted; a tab
    // that no longer exists is not selected.
    if (m_boardToShow > 0 && m_boardToShow < ui->tabWidget->count()) {
        ui->tabWidget->setCurrentIndex(m_boardToShow);
        ui->tabWidget->setFocus(Qt::OtherFocusReason);
    }
    m_boardToShow = -1;
    // Which boards keep their decoded starts is known now, before the loads just asked for are sent:
    // the boards only read, never seen, get no pass for their starts alone.
    applyResidency();
}

// For contents A, B, C, D, board D is built and shown first, and A, B, C wait in m_pending. They
// are then built from the back, C before D, B before C, A before B, so the tabs end in project
// order although the shown board came first. With a single board nothing waits, and boardsBuilt()
// is emitted before this returns.
void BoardSelector::replaceBoards(const QList<BoardContent> &contents)
{
    // What an earlier call left to build is replaced too.
    m_pending.clear();
    while (!boards.isEmpty())
        removeBoardAt(0);
    if (contents.isEmpty()) {
        applyResidency();
        return;
    }
    // The board shown is built and shown now, its load order set before its pads ask for their files.
    const BoardContent &last = contents.last();
    SoundBoard *shown = insertBoard(0, last.name);
    m_loadOrder.shown(shown);
    applyLoadOrder();
    if (last.color.isValid())
        ui->tabWidget->tabBar()->setTabTextColor(1, last.color);
    QElapsedTimer filling;
    filling.start();
    last.fill(shown);
    // Charged to this turn's share: the shown pads' children take what is left of it, the rest come later.
    PaintBudget::instance()->spend(filling.nsecsElapsed());
    // Everything but the last board; m_builtBefore marks the one that the next board built must
    // precede.
    m_pending = contents.mid(0, contents.size() - 1);
    m_builtBefore = shown;
    ui->tabWidget->setCurrentIndex(1);
    ui->tabWidget->setFocus(Qt::OtherFocusReason);
    applyResidency();
    if (m_pending.isEmpty())
        emit boardsBuilt();
    else
        PaintBudget::instance()->later(this, [this] { buildPendingBoards(false); });
}

// Builds one board from the end of m_pending, or all of them in one go, and books another turn
// while any remain. boardsBuilt() goes out once the queue is empty.
void BoardSelector::buildPendingBoards(bool all)
{
    if (m_pending.isEmpty())
        return; // built meanwhile, or replaced by a project without boards
    // One board a turn, within the share of the turn that pads' children and first pictures take too.
    do {
        const BoardContent content = m_pending.takeLast();
        // Looked up again for each board, because tabs may have been dragged between two turns. If
        // the marker board isn't found, indexOf() gives -1 and the new board goes to the front.
        const int position = std::max(0, int(boards.indexOf(m_builtBefore.data())));
        SoundBoard *board = insertBoard(position, content.name);
        if (content.color.isValid())
            ui->tabWidget->tabBar()->setTabTextColor(position + 1, content.color);
        // As if shown before the boards that follow it in the project, as a project read at once has them.
        m_loadOrder.shownEarlier(board);
        applyLoadOrder();
        content.fill(board);
        m_builtBefore = board;
        // Its pads keep no decoded starts unless the budget holds them, decided before their loads go out.
        applyResidency();
    } while (all && !m_pending.isEmpty());
    if (m_pending.isEmpty()) {
        // Cleared before the signal: a slot may call replaceBoards() again, and the marker which
        // that sets must survive.
        m_builtBefore = nullptr;
        emit boardsBuilt();
    } else {
        PaintBudget::instance()->later(this, [this] { buildPendingBoards(false); });
    }
}

void BoardSelector::finishBoards() const
{
    // Every function that reads or changes the boards comes here first: the selector is never const
    // itself, only seen through const functions.
    if (!m_pending.isEmpty())
        const_cast<BoardSelector *>(this)->buildPendingBoards(true);
}

// Takes a tab index. A single playing pad is enough to refuse, and that is checked before the user
// is asked.
void BoardSelector::closeBoard(int p_index)
{
    finishBoards();
    if (p_index <= 0 || p_index - 1 >= boards.size())
        return;
    SoundBoard *board = boards.at(p_index - 1);
    for (int r = 0; r < board->rowCount(); ++r) {
        for (int c = 0; c < board->columnCount(); ++c) {
            SoundButton *pad = board->buttonAt(r, c);
            if (pad && pad->isPlaying()) {
                Prompts::warning(this, tr("Cannot delete board"),
                                 tr("Pad is currently playing.\nPlease stop playback before deleting."),
                                 QMessageBox::Ok);
                return;
            }
        }
    }
    const auto answer = Prompts::question(this, tr("Delete board"), tr("Do you really want to delete this board?"),
                                          QMessageBox::Yes | QMessageBox::No);
    if (answer != QMessageBox::Yes)
        return;
    // The board may have gone or moved while the question was open.
    const int position = boards.indexOf(board);
    // Until the pointer is found in the list again it is only compared, never dereferenced, as the
    // board may have been deleted meanwhile.
    if (position < 0)
        return;
    ui->tabWidget->removeTab(position + 1);
    boards.removeAt(position);
    m_loadOrder.removed(board);
    m_seen.removed(board);
    qCDebug(lcBoards) << ">>> DELETING BOARD" << position + 1;
    delete board;
}

void BoardSelector::removeBoardWithoutConfirmation(int p_index)
{
    finishBoards();
    if (p_index < 1 || p_index - 1 >= boards.size())
        return;
    qCDebug(lcBoards) << ">>> REMOVING BOARD WITHOUT CONFIRMATION" << p_index;
    removeBoardAt(p_index - 1);
}

void BoardSelector::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslateUi();
    QWidget::changeEvent(event);
}

void BoardSelector::keyPressEvent(QKeyEvent *event)
{
    // A key pressed while the focus sits on the tabs (as it does after a board was added or a
    // project loaded) never passes through a board on its way up: hand it to the board that shows.
    // Keys that came up through that board were offered to it already.
    auto *board = qobject_cast<SoundBoard *>(ui->tabWidget->currentWidget());
    // On the "+" page the cast above gives null, and the key simply goes on to QWidget.
    QWidget *focus = QApplication::focusWidget();
    const bool cameThroughBoard = focus && (focus == board || (board && board->isAncestorOf(focus)));
    if (board && !cameThroughBoard && board->triggerShortcut(event->key(), event->modifiers())) {
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

// Repeats a tab move in the board list, one index lower: tab 3 moved to 1 becomes boards.move(2,
// 0). Without it, positions and tabs would name different boards.
void BoardSelector::tabMoved(int from, int to)
{
    if (from < 1 || to < 1)
        return;
    if (from - 1 >= boards.size() || to - 1 >= boards.size())
        return;
    boards.move(from - 1, to - 1);
    qCDebug(lcBoards) << ">>> BOARD VECTOR MOVED" << from << "->" << to;
}

void BoardSelector::connectLevels(SoundBoard *board)
{
    // Only the board that is showing feeds the meter.
    connect(board, &SoundBoard::audioLevelChanged, this, [this, board](float l, float r) {
        if (ui->tabWidget->currentWidget() == board)
            emit audioLevelChanged(l, r);
    });
    connect(board, &SoundBoard::audioPeakChanged, this, [this, board](float l, float r) {
        if (ui->tabWidget->currentWidget() == board)
            emit audioPeakChanged(l, r);
    });
    connect(board, &SoundBoard::audioClipChanged, this, [this, board](bool l, bool r) {
        if (ui->tabWidget->currentWidget() == board)
            emit audioClipChanged(l, r);
    });
}

void BoardSelector::openTabSettings(int p_index, QPoint p_position)
{
    QMenu menu(this);
    applyMenuStyle(&menu);
    QAction *colorAction = menu.addAction(QIcon(QStringLiteral(":/icon/color-picker")), tr("Color"));
    QAction *cloneAction = menu.addAction(QIcon(QStringLiteral(":/icon/duplicate")), tr("Clone"));
    QAction *renameAction = menu.addAction(QIcon(QStringLiteral(":/icon/rename")), tr("Rename"));
    menu.addSeparator();
    QAction *deleteAction = menu.addAction(QIcon(QStringLiteral(":/icon/board-close")), tr("Delete"));
    menu.addSeparator();
    menu.addAction(QStringLiteral("Close"));

    // Sets the menu to the left of the given point and 24 px below it: for 500, 100 and a menu 120
    // px wide it opens at 380, 124.
    const QPoint at(p_position.x() - menu.sizeHint().width(), p_position.y() + 24);
    QAction *chosen = Prompts::exec(&menu, at);
    if (!chosen)
        return;
    if (chosen == colorAction)
        recolorBoard(p_index);
    else if (chosen == cloneAction)
        cloneBoard(p_index);
    else if (chosen == renameAction)
        renameBoard(p_index);
    else if (chosen == deleteAction)
        closeBoard(p_index);
}

void BoardSelector::recolorBoard(int p_index)
{
    SoundBoard *board = boardAt(p_index - 1);
    if (!board)
        return;
    const QColor color = Prompts::getColor(board->boardColor(), this, tr("Select board color"));
    // Covers both a cancelled dialog and a board that went away while it was open.
    if (!color.isValid() || !boards.contains(board))
        return;
    board->setBoardColor(color);
    ui->tabWidget->tabBar()->setTabTextColor(boards.indexOf(board) + 1, color);
}

// Copies the grid size and, for each pad, the file, colour, loop flag and shortcut key. The copy
// is filled before it gets a tab, then goes to the end, so the source's index stays valid
// throughout.
void BoardSelector::cloneBoard(int p_index)
{
    finishBoards();
    if (p_index <= 0 || p_index >= ui->tabWidget->count())
        return;
    SoundBoard *source = boardAt(p_index - 1);
    if (!source)
        return;

    auto *clone = new SoundBoard(ui->tabWidget);
    clone->ensureGridSize(source->rowCount(), source->columnCount());
    for (int r = 0; r < source->rowCount(); ++r) {
        for (int c = 0; c < source->columnCount(); ++c) {
            SoundButton *from = source->buttonAt(r, c);
            SoundButton *to = clone->buttonAt(r, c);
            if (!from || !to)
                continue;
            if (!from->filePath().isEmpty())
                to->setSource(from->filePath());
            to->setColor(from->color());
            to->setLoop(from->isLooping());
            if (from->shortcutKey() != Qt::Key_unknown)
                to->setShortcutKey(from->shortcutKey());
        }
    }
    connectLevels(clone);
    clone->setPadSwapLocked(m_padSwapLocked);

    const QString name = ui->tabWidget->tabText(p_index) + QStringLiteral(" Copy");
    const QColor tabColor = ui->tabWidget->tabBar()->tabTextColor(p_index);
    boards.append(clone);
    const int index = ui->tabWidget->addTab(clone, name);
    // The tab's colour, not the source's boardColor(), becomes the colour of both the copy and its
    // tab.
    if (tabColor.isValid()) {
        clone->setBoardColor(tabColor);
        ui->tabWidget->tabBar()->setTabTextColor(index, tabColor);
    }
    ui->tabWidget->setCurrentIndex(index);
    ui->tabWidget->setFocus(Qt::OtherFocusReason);
}

void BoardSelector::renameBoard(int p_index)
{
    if (p_index <= 0 || p_index >= ui->tabWidget->count())
        return;
    SoundBoard *board = boardAt(p_index - 1);
    if (!board)
        return;
    bool ok = false;
    const QString name = Prompts::getText(this, tr("Rename board"), tr("Board name:"), QLineEdit::Normal,
                                          ui->tabWidget->tabText(p_index), &ok);
    const QString trimmed = name.trimmed();
    if (!ok || trimmed.isEmpty())
        return;
    // The position is taken afresh after the dialog, since p_index may by then point to another
    // tab. A name of blanks alone was already refused, like a cancelled dialog.
    const int position = int(boards.indexOf(board));
    if (position < 0)
        return;
    ui->tabWidget->setTabText(position + 1, trimmed);
}
