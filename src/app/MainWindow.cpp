#include "app/MainWindow.h"

#include <QAction>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QMessageBox>
#include <QPushButton>
#include <QUrl>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/ClickableFrame.h"
#include "boards/BoardSelector.h"
#include "common/Prompts.h"
#include "log/LogMaker.h"
#include "pads/Vumeter.h"
#include "project/ProjectStorage.h"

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
    Q_UNUSED(path);
    return false;
}

bool MainWindow::loadProjectFile(const QString &path)
{
    Q_UNUSED(path);
    return false;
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
    toolbarExpanded = !toolbarExpanded;
    const QSize iconSize = toolbarExpanded ? QSize(38, 38) : QSize(24, 24);
    for (QToolButton *button : {ui->presetManagerButton, ui->savePresetButton, ui->expandToolbarButton,
                                ui->viewLogButton, ui->aboutButton, ui->settings})
        button->setIconSize(iconSize);
    ui->ProjectSelector->setMinimumHeight(toolbarExpanded ? 42 : 0);
}

void MainWindow::viewLog()
{
    LogMaker viewer(this);
    Prompts::exec(&viewer);
}

void MainWindow::showAbout()
{
    Prompts::about(this, tr("About"),
                   tr("Kavadeck\naudio cartwall\n\nVersion %1\nQt %2\n\n"
                      "Built by the Kavadeck developers for live sound and broadcast operators.\n\n"
                      "Questions and bug reports: through the project's issue tracker.")
                       .arg(QStringLiteral(KAVADECK_VERSION), QString::fromLatin1(qVersion())));
}

void MainWindow::applyLocks()
{
    const bool enabled = !m_deskLocked;
    for (QWidget *widget : std::initializer_list<QWidget *>{
             ui->ProjectSelector, ui->presetManagerButton, ui->savePresetButton, ui->expandToolbarButton,
             ui->viewLogButton, ui->aboutButton, boardSelector, ui->timerFrame}) {
        if (widget)
            widget->setEnabled(enabled);
    }
    // The settings menu holds the lock itself, so it must stay reachable.
    ui->settings->setEnabled(true);
}

void MainWindow::toggleVumeter()
{
    vumeterVisible = !vumeterVisible;
    vumeter->setVisible(vumeterVisible);
    showVumeterAction->setText(vumeterVisible ? tr("Hide Vumeter") : tr("Show Vumeter"));
}

void MainWindow::openStorageFolder()
{
    QDesktopServices::openUrl(QUrl::fromLocalFile(dataFolderPath()));
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    QMessageBox box(QMessageBox::Question, tr("Quit Kavadeck"), tr("Do you really want to quit Kavadeck ?"),
                    QMessageBox::NoButton, this);
    // "&&" shows a plain ampersand instead of making the blank a mnemonic.
    QPushButton *saveAndExit = box.addButton(tr("Save && Exit"), QMessageBox::AcceptRole);
    QPushButton *exitWithoutSaving = box.addButton(tr("Exit without saving"), QMessageBox::DestructiveRole);
    QPushButton *cancel = box.addButton(tr("Cancel"), QMessageBox::RejectRole);
    box.setDefaultButton(cancel);
    box.setEscapeButton(cancel);
    Prompts::exec(&box);

    if (box.clickedButton() == saveAndExit) {
        // The window closes even when no file was written (a cancelled save dialog included).
        savePreset();
        event->accept();
    } else if (box.clickedButton() == exitWithoutSaving) {
        event->accept();
    } else {
        event->ignore();
    }
}
