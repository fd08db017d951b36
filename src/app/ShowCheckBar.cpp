#include "app/ShowCheckBar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

#include "audio/AudioEngine.h"
#include "log/EventLog.h"

ShowCheckBar::ShowCheckBar(BoardSelector *boards, QWidget *parent)
    : QFrame(parent)
    , m_boards(boards)
{
    setObjectName(QStringLiteral("showCheckBar"));
    setStyleSheet(QStringLiteral("#showCheckBar {background-color:#2b2b2b;border:1px solid #777777;border-radius:4px;}"
                                 "#showCheckText {color:#f0f0f0;}")); // only its own line: its box keeps its colours
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 3, 4, 3);
    m_text = new QLabel(this);
    m_text->setObjectName(QStringLiteral("showCheckText"));
    m_text->setWordWrap(true);
    layout->addWidget(m_text, 1);
    m_missingButton = new QPushButton(tr("Missing Files..."), this);
    m_missingButton->setObjectName(QStringLiteral("showCheckMissingButton"));
    m_missingButton->setFocusPolicy(Qt::NoFocus);
    layout->addWidget(m_missingButton);
    auto *close = new QToolButton(this);
    close->setObjectName(QStringLiteral("showCheckClose"));
    close->setText(QStringLiteral("\u2715"));
    close->setToolTip(tr("Close"));
    close->setAutoRaise(true);
    close->setFocusPolicy(Qt::NoFocus);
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
    disconnect(m_waitForLoads);
    AudioEngine *engine = AudioEngine::instance();
    if (!engine || engine->pendingLoads() == 0) {
        // After the loading project's queued reports (missing files, durations) have arrived.
        QTimer::singleShot(0, this, &ShowCheckBar::runCheck);
        return;
    }
    m_waitForLoads = connect(engine, &AudioEngine::loadProgressChanged, this, [this](int pending, int) {
        if (pending > 0)
            return;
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
    m_text->setText(text);
    m_missingButton->setVisible(m_result.missing > 0);
    show();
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
    box->setInformativeText(m_result.missingFiles.mid(0, 12).join(QLatin1Char('\n'))
                            + (m_result.missingFiles.size() > 12 ? QStringLiteral("\n...") : QString()));
    box->setModal(false);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->show();
}
