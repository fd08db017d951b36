#include "app/MainWindow.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/ClickableFrame.h"
#include "boards/BoardSelector.h"
#include "pads/Vumeter.h"
#include "project/ProjectFile.h"

// Placeholder until the window frame lands: the members exist, the commands do nothing yet.

bool MainWindow::toolbarExpanded = false;

MainWindow::MainWindow(QWidget *parent)
    : QMainWindow(parent)
    , ui(new Ui)
{
    setupUi();
    countdownTimer = new QTimer(this);
    boardSelector = new BoardSelector(ui->centralWidget);
    ui->verticalLayout->addWidget(boardSelector);
    vumeter = new Vumeter(ui->centralWidget);
    vumeter->hide();
    ui->verticalLayout->addWidget(vumeter);
    connect(boardSelector, &BoardSelector::audioLevelChanged, vumeter, &Vumeter::setLevels);
    connect(boardSelector, &BoardSelector::audioPeakChanged, vumeter, &Vumeter::setPeaks);
    connect(boardSelector, &BoardSelector::audioClipChanged, vumeter, &Vumeter::setClip);
    runningTimer = new QTimer(this);
}

MainWindow::~MainWindow()
{
    delete ui;
}

void MainWindow::setupUi()
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("MainWindow"));
    resize(900, 600);
    ui->centralWidget = new QWidget(this);
    ui->centralWidget->setObjectName(QStringLiteral("centralWidget"));
    ui->verticalLayout = new QVBoxLayout(ui->centralWidget);
    ui->verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    ui->toolbarWidget = new QWidget(ui->centralWidget);
    ui->toolbarWidget->setObjectName(QStringLiteral("toolbarWidget"));
    ui->toolbarLayout = new QHBoxLayout(ui->toolbarWidget);
    ui->ProjectSelector = new QComboBox(ui->toolbarWidget);
    ui->ProjectSelector->setObjectName(QStringLiteral("ProjectSelector"));
    ui->toolbarLayout->addWidget(ui->ProjectSelector);
    ui->verticalLayout->addWidget(ui->toolbarWidget);
    setCentralWidget(ui->centralWidget);
    retranslateUi();
}

void MainWindow::retranslateUi()
{
    setWindowTitle(tr("Kavadeck"));
}

QString MainWindow::currentProjectName() const
{
    return currentPresetName;
}

QDir MainWindow::projectFolder() const
{
    return presetsDir;
}

QList<QTime> MainWindow::countdownTargets() const
{
    return targetTimes;
}

void MainWindow::setCountdownTargets(const QList<QTime> &targets)
{
    targetTimes = targets;
}

bool MainWindow::deskLocked() const
{
    return m_deskLocked;
}

bool MainWindow::padSwapLocked() const
{
    return m_padSwapLocked;
}

bool MainWindow::tabSwapLocked() const
{
    return m_tabSwapLocked;
}

// ---- Projects: folder and list ------------------------------------------------------------------

void MainWindow::refreshProjectList()
{
}

// ---- Projects: file format ----------------------------------------------------------------------

bool MainWindow::saveProjectFile(const QString &path)
{
    return ProjectFile::save(boardSelector, path);
}

bool MainWindow::loadProjectFile(const QString &path)
{
    return ProjectFile::load(boardSelector, path);
}

// ---- Projects: load and save flows --------------------------------------------------------------

void MainWindow::savePresetAs(QString p_presetName)
{
    Q_UNUSED(p_presetName);
}

void MainWindow::savePreset()
{
}

void MainWindow::loadPreset(QString p_presetName)
{
    Q_UNUSED(p_presetName);
}

// ---- Clocks -------------------------------------------------------------------------------------

void MainWindow::openTimerDialog()
{
}

void MainWindow::updateRunningTime()
{
}

void MainWindow::updateCountdownTimers()
{
}

// ---- Window commands ----------------------------------------------------------------------------

void MainWindow::openPresetManager()
{
}

void MainWindow::expandToolbar()
{
}

void MainWindow::viewLog()
{
}

void MainWindow::showAbout()
{
}

void MainWindow::applyLocks()
{
}

void MainWindow::toggleVumeter()
{
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    QMainWindow::closeEvent(event);
}
