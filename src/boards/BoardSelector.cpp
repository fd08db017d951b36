#include "boards/BoardSelector.h"

#include <QTabBar>
#include <QVBoxLayout>

#include "boards/KVDTabWidget.h"
#include "boards/SoundBoard.h"

// Placeholder until the boards land: tabs of boards behind a "+" tab.

BoardSelector::BoardSelector(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui)
{
    setObjectName(QStringLiteral("BoardSelector"));
    ui->verticalLayout = new QVBoxLayout(this);
    ui->verticalLayout->setContentsMargins(0, 0, 0, 0);
    ui->tabWidget = new KVDTabWidget(this);
    ui->tabWidget->setObjectName(QStringLiteral("tabWidget"));
    ui->verticalLayout->addWidget(ui->tabWidget);
    ui->tabWidget->addTab(new QWidget(), QStringLiteral("+"));
}

BoardSelector::~BoardSelector()
{
    delete ui;
}

int BoardSelector::boardCount() const
{
    return int(boards.size());
}

SoundBoard *BoardSelector::boardAt(int i) const
{
    return (i >= 0 && i < boards.size()) ? boards.at(i) : nullptr;
}

QString BoardSelector::boardName(int i) const
{
    if (i < 0 || i >= ui->tabWidget->count() - 1)
        return QString();
    return ui->tabWidget->tabText(i + 1);
}

QColor BoardSelector::boardTabColor(int i) const
{
    if (i < 0 || i >= ui->tabWidget->count() - 1)
        return QColor();
    return ui->tabWidget->tabBar()->tabTextColor(i + 1);
}

void BoardSelector::setBoardTabColor(int i, const QColor &color)
{
    if (i < 0 || i >= ui->tabWidget->count() - 1 || !color.isValid())
        return;
    ui->tabWidget->tabBar()->setTabTextColor(i + 1, color);
}

KVDTabWidget *BoardSelector::tabWidget() const
{
    return ui->tabWidget;
}

void BoardSelector::addBoard(QString p_name)
{
    auto *board = new SoundBoard(ui->tabWidget);
    boards.append(board);
    const int index = ui->tabWidget->addTab(board, p_name);
    board->setBoardColor(QColor(80, 80, 80));
    ui->tabWidget->tabBar()->setTabTextColor(index, QColor(80, 80, 80));
    ui->tabWidget->setCurrentIndex(index);
}

void BoardSelector::closeBoard(int p_index)
{
    Q_UNUSED(p_index);
}

void BoardSelector::removeBoardWithoutConfirmation(int p_index)
{
    if (p_index < 1 || p_index - 1 >= boards.size())
        return;
    ui->tabWidget->removeTab(p_index);
    delete boards.takeAt(p_index - 1);
}

void BoardSelector::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
}

void BoardSelector::tabMoved(int from, int to)
{
    Q_UNUSED(from);
    Q_UNUSED(to);
}
