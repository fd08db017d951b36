/*
 * Waits until a project has finished loading, checks its pads and shows the outcome in a bar laid
 * over the tab row. checkWhenLoaded() waits first for the boards and then for the engine's loads,
 * and queues runCheck(), which stores the result, logs it, shows the bar and starts the timer that
 * hides it again. placeOver() has to be called for the bar to find its place; from then on the
 * event filter moves it along with the tabs.
 */
#include "app/ShowCheckBar.h"

#include <algorithm>

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>

#include "audio/AudioEngine.h"
#include "boards/BoardSelector.h"
#include "log/EventLog.h"

namespace {
constexpr int TabGap = 12;    // between the last tab and the bar
constexpr int MinWidth = 360; // where the tabs leave less, the bar lies over the last of them
} // namespace

ShowCheckBar::ShowCheckBar(BoardSelector *boards, QWidget *parent)
    : QFrame(parent)
    , m_boards(boards)
{
    setObjectName(QStringLiteral("showCheckBar"));
    setStyleSheet(QStringLiteral("#showCheckBar {background-color:#2b2b2b;border:1px solid #777777;border-radius:4px;}"
                                 "#showCheckText {color:#f0f0f0;}")); // only its own line: its box keeps its colours
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 2, 2, 2);
    m_text = new QLabel(this);
    m_text->setObjectName(QStringLiteral("showCheckText"));
    // One line, as wide as the bar leaves it (see applyText()).
    m_text->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // A change of the label's width arrives here as a Resize event, and eventFilter() then cuts
    // the text anew.
    m_text->installEventFilter(this);
    layout->addWidget(m_text, 1);
    m_missingButton = new QPushButton(tr("Missing Files..."), this);
    m_missingButton->setObjectName(QStringLiteral("showCheckMissingButton"));
    m_missingButton->setFocusPolicy(Qt::NoFocus);
    m_missingButton->setMaximumHeight(26);
    layout->addWidget(m_missingButton);
    auto *close = new QToolButton(this);
    close->setObjectName(QStringLiteral("showCheckClose"));
    close->setText(QStringLiteral("\u2715"));
    close->setToolTip(tr("Close"));
    close->setAutoRaise(true);
    close->setFocusPolicy(Qt::NoFocus);
    close->setMaximumHeight(26);
    layout->addWidget(close);
    connect(m_missingButton, &QPushButton::clicked, this, &ShowCheckBar::listMissingFiles);
    connect(close, &QToolButton::clicked, this, &QWidget::hide);

    m_closeTimer = new QTimer(this);
    m_closeTimer->setObjectName(QStringLiteral("showCheckCloseTimer"));
    m_closeTimer->setSingleShot(true);
    m_closeTimer->setInterval(ShownMs);
    connect(m_closeTimer, &QTimer::timeout, this, &QWidget::hide);
    hide();
}

void ShowCheckBar::checkWhenLoaded()
{
    // Drops the wait of an earlier call, so repeated calls leave one connection at most, and
    // boardsBuilt triggers this slot once per wait.
    disconnect(m_waitForLoads);
    if (m_boards && m_boards->isBuildingBoards()) {
        // Once every board of the project is there and has asked for its files.
        m_waitForLoads = connect(m_boards, &BoardSelector::boardsBuilt, this, &ShowCheckBar::checkWhenLoaded);
        return;
    }
    AudioEngine *engine = AudioEngine::instance();
    // Meaningful only after the boards are built: before that, the count can be zero because pads
    // have not yet asked for their files.
    if (!engine || engine->pendingLoads() == 0) {
        // After the loading project's queued reports (missing files, durations) have arrived.
        QTimer::singleShot(0, this, &ShowCheckBar::runCheck);
        return;
    }
    m_waitForLoads = connect(engine, &AudioEngine::loadProgressChanged, this, [this](int pending, int) {
        if (pending > 0)
            return;
        // Ends the wait at the first report of nothing pending; otherwise later loads would run
        // the check again.
        disconnect(m_waitForLoads);
        QTimer::singleShot(0, this, &ShowCheckBar::runCheck);
    });
}

ShowCheckResult ShowCheckBar::lastResult() const
{
    return m_result;
}

void ShowCheckBar::runCheck()
{
    m_result = checkShow(m_boards);
    const QString text = showCheckText(m_result);
    if (m_result.missing > 0 || m_result.undecodable > 0)
        logWarning(text);
    else
        logInfo(text);
    m_fullText = text;
    setToolTip(text);
    m_missingButton->setVisible(m_result.missing > 0);
    place();
    show();
    // Needed even though Resize also calls it: if the label keeps its size no such event comes,
    // and the previous check's text would stay.
    applyText();
    // Starting a running timer restarts it, so a new check gets the full ShownMs.
    m_closeTimer->start();
    emit checked(m_result);
}

void ShowCheckBar::listMissingFiles()
{
    // Beside the show, not in its way: the list stays open while the pads play.
    auto *box = new QMessageBox(QMessageBox::Information, tr("Missing Files"),
                                tr("The files these pads play are missing:"),
                                QMessageBox::Close, this);
    box->setObjectName(QStringLiteral("missingFilesBox"));
    box->setDetailedText(m_result.missingFiles.join(QLatin1Char('\n')));
    // Shows the first 12 names; a 13th adds "..." while the detailed text holds them all.
    box->setInformativeText(m_result.missingFiles.mid(0, 12).join(QLatin1Char('\n'))
                            + (m_result.missingFiles.size() > 12 ? QStringLiteral("\n...") : QString()));
    box->setModal(false);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->show();
}

void ShowCheckBar::placeOver(QTabWidget *boards)
{
    m_tabs = boards;
    m_tabBar = boards->tabBar();
    m_tabsObject = boards;
    m_tabBarObject = m_tabBar.data();
    boards->installEventFilter(this);
    m_tabBar->installEventFilter(this);
    place();
}

// Only reacts and passes the event on to the base class, so the label and the tabs still handle
// their own events.
bool ShowCheckBar::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_text && event->type() == QEvent::Resize) {
        applyText();
    } else if (m_tabsObject && (watched == m_tabsObject || watched == m_tabBarObject)) {
        switch (event->type()) {
        case QEvent::Resize:
        case QEvent::Move:
        case QEvent::Show:
            place();
            break;
        default:
            break;
        }
    }
    return QFrame::eventFilter(watched, event);
}

// Over the tab row, from the end of its tabs (or at least MinWidth wide) to the row's right end.
void ShowCheckBar::place()
{
    // mapTo() below needs the bar's parent to be an ancestor of the tab widget; without that the
    // bar keeps its geometry.
    if (!m_tabs || !m_tabBar || !parentWidget() || !parentWidget()->isAncestorOf(m_tabs))
        return;
    const QTabBar *tabBar = m_tabBar;
    const QPoint origin = m_tabs->mapTo(parentWidget(), QPoint(0, 0));
    const int top = origin.y() + tabBar->y();
    const int rowLeft = origin.x();
    const int rowRight = origin.x() + m_tabs->width() - 1;
    const int tabsEnd = origin.x() + tabBar->geometry().right() + 1;
    // In a row 1000 wide starting at 0, tabs ending at 300 give left = 312; tabs ending at 900
    // give 640, which leaves MinWidth. In a row 300 wide the minimum would start at -60, so the
    // bar takes the whole row from 0.
    const int left = std::max(rowLeft, std::min(tabsEnd + TabGap, rowRight + 1 - MinWidth));
    setGeometry(QRect(QPoint(left, top), QPoint(rowRight, top + tabBar->height() - 1)));
    raise();
}

void ShowCheckBar::applyText()
{
    // Cuts from m_fullText, not from the label's own text, so a widened bar gets back the words a
    // narrow one lost.
    const QString shown = m_text->fontMetrics().elidedText(m_fullText, Qt::ElideRight, m_text->contentsRect().width());
    if (m_text->text() != shown)
        m_text->setText(shown);
}
