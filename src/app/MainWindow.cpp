/*
 * Builds the main window of an audio cartwall and connects its toolbar, boards, meter, menu and
 * clocks. Projects pass between the project folder and the board selector through
 * savePresetUnder() and loadPreset(), which also keep the current name and the remembered last
 * project up to date. Settings that belong to the show live in m_show and reach the slider, the
 * label and the engine through setOutputLevelDb(). The countdown works on two lists, times and
 * pads, that are matched by position. The constructor's order counts: widgets first, then the
 * project list, then the signals that load a project.
 */
#include "app/MainWindow.h"

#include <cmath>

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDebug>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QStatusBar>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSpacerItem>
#include <QTimer>
#include <QShortcut>
#include <QSlider>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include "app/AudioMenu.h"
#include "app/ClickableFrame.h"
#include "app/CountdownFlash.h"
#include "app/SessionMemory.h"
#include "app/ShowCheckBar.h"
#include "app/Countdown.h"
#include "app/LoadProgressBar.h"
#include "app/UnderrunIndicator.h"
#include "app/TimerDialog.h"
#include "audio/AudioEngine.h"
#include "boards/BoardSelector.h"
#include "boards/KVDTabWidget.h"
#include "control/OutsideControl.h"
#include "common/Logging.h"
#include "common/Prompts.h"
#include "editor/AudioEditorDialog.h"
#include "log/EventLog.h"
#include "log/LogMaker.h"
#include "audio/AudioEngine.h"
#include "boards/SoundBoard.h"
#include "pads/LoadingStartRule.h"
#include "pads/PadSettings.h"
#include "pads/SoundButton.h"
#include "pads/Vumeter.h"
#include "project/ProjectFile.h"
#include "project/ProjectManagerDialog.h"
#include "project/ProjectFileName.h"
#include "project/ProjectStorage.h"
#include "project/SavePresetDialog.h"

// Shared by the class, not kept per window. It starts as false to match the 24 pixel icons that
// makeToolButton() sets.
bool MainWindow::toolbarExpanded = false;

MainWindow::MainWindow(QWidget *parent)
    : QMainWindow(parent)
    , ui(new Ui)
{
    // Nearly all that follows reaches into ui, so its widgets have to exist before anything else
    // is set up.
    setupUi();

    // Only created here. openTimerDialog() starts it, so until that dialog has been used the
    // countdown label keeps its first text.
    countdownTimer = new QTimer(this);
    countdownTimer->setObjectName(QStringLiteral("countdownTimer"));
    countdownFlash = new CountdownFlash(ui->timerFrame, this);
    countdownFlash->setObjectName(QStringLiteral("countdownFlash"));

    // What full decodes found is kept in the data folder, so a project opened again shows at once.
    AudioEngine::instance()->setCacheFolder(QDir(dataFolderPath()).filePath(QStringLiteral("cache")));
    // The place is looked up from the countdown frame, so the bar stays right behind it when
    // entries before it are added or removed.
    ui->toolbarLayout->insertWidget(ui->toolbarLayout->indexOf(ui->timerFrame) + 1,
                                    new LoadProgressBar(AudioEngine::instance(), ui->toolbarWidget));

    boardSelector = new BoardSelector(ui->centralWidget);
    showCheckBar = new ShowCheckBar(boardSelector, ui->centralWidget);
    ui->verticalLayout->addWidget(boardSelector);
    showCheckBar->placeOver(boardSelector->tabWidget()); // over the free end of the tab row, in no layout
    vumeter = new Vumeter(ui->centralWidget);
    vumeter->hide();
    ui->verticalLayout->addWidget(vumeter);
    // Under the boards and the meter: the output level. (The toolbar has no room left for a slider.)
    ui->meterRow = new QWidget(ui->centralWidget);
    ui->meterRow->setObjectName(QStringLiteral("outputLevelRow"));
    auto *meterLayout = new QHBoxLayout(ui->meterRow);
    meterLayout->setObjectName(QStringLiteral("outputLevelLayout"));
    meterLayout->setContentsMargins(0, 0, 0, 0);
    ui->outputLevelLabel = new QLabel(ui->meterRow);
    ui->outputLevelLabel->setObjectName(QStringLiteral("outputLevelLabel"));
    ui->outputLevelLabel->setMinimumWidth(95);
    meterLayout->addWidget(ui->outputLevelLabel);
    ui->outputLevelSlider = new QSlider(Qt::Horizontal, ui->meterRow);
    ui->outputLevelSlider->setObjectName(QStringLiteral("outputLevelSlider"));
    // QSlider holds whole numbers, so it counts tenths of a decibel: -35 stands for -3.5 dB, a
    // single step is 0.5 dB and a page step 3 dB. Whoever reads or writes the slider has to
    // convert by 10.
    ui->outputLevelSlider->setRange(int(PadSettings::MinGainDb * 10), int(PadSettings::MaxGainDb * 10)); // 0.1 dB
    ui->outputLevelSlider->setSingleStep(5);
    ui->outputLevelSlider->setPageStep(30);
    ui->outputLevelSlider->setValue(0);
    ui->outputLevelSlider->setFixedWidth(160);
    ui->outputLevelSlider->setToolTip(tr("Output Level"));
    meterLayout->addWidget(ui->outputLevelSlider);
    meterLayout->addStretch(1);
    ui->verticalLayout->addWidget(ui->meterRow);
    // The label is filled from m_show, not from the slider, so it is right even though the
    // slider's signal is not connected yet.
    showOutputLevel();
    // The output's underruns at the window's foot, right under the meter, shown with or without it.
    underrunIndicator = new UnderrunIndicator(this);
    statusBar()->addPermanentWidget(underrunIndicator);
    connect(AudioEngine::instance(), &AudioEngine::underrunsChanged, underrunIndicator, &UnderrunIndicator::setCount);
    // The connection brings later counts only; what the engine has counted up to now is fetched
    // once by hand.
    underrunIndicator->setCount(AudioEngine::instance()->underruns());
    // The meter shows what goes out: the pads' levels (after their gain) moved by the output level.
    connect(boardSelector, &BoardSelector::audioLevelChanged, vumeter, [this](float l, float r) {
        // Decibels add up: a pad level of -12 with an output level of -3 shows as -15. m_show is
        // read at each report, so a moved slider shows with the next one.
        const auto out = float(m_show.outputGainDb);
        vumeter->setLevels(l + out, r + out);
    });
    connect(boardSelector, &BoardSelector::audioPeakChanged, vumeter, [this](float l, float r) {
        const auto out = float(m_show.outputGainDb);
        vumeter->setPeaks(l + out, r + out);
    });
    connect(boardSelector, &BoardSelector::audioClipChanged, vumeter, &Vumeter::setClip);

    // The lock is handed over as a function, not as a value, so a call at any later time gets the
    // state of that moment. Both functions use this window, which therefore has to outlive the
    // calls.
    m_outsideControl = new OutsideControl(this, boardSelector, [this] { return m_deskLocked; },
                                          [this] { stopAll(); });

    // The selector is filled before its currentTextChanged connection exists: no project loads at start.
    refreshProjectList();

    connect(countdownTimer, &QTimer::timeout, this, &MainWindow::updateCountdownTimers);
    connect(ui->timerFrame, &ClickableFrame::clicked, this, &MainWindow::openTimerDialog);

    // Has to come after m_outsideControl is made, because the menu asks it for entries of its own.
    buildSettingsMenu();

    runningTimer = new QTimer(this);
    runningTimer->setObjectName(QStringLiteral("runningTimer"));
    connect(runningTimer, &QTimer::timeout, this, &MainWindow::updateRunningTime);
    runningTimer->start(1000);
    // The timer's first tick comes a second after its start; this call fills the clock at once.
    updateRunningTime();

    connect(ui->savePresetButton, &QToolButton::clicked, this, &MainWindow::savePreset);
    connect(ui->ProjectSelector, &QComboBox::currentTextChanged, this, &MainWindow::loadPreset);
    ui->ProjectSelector->setMaxVisibleItems(20);
    connect(ui->presetManagerButton, &QToolButton::clicked, this, &MainWindow::openPresetManager);
    connect(ui->expandToolbarButton, &QToolButton::clicked, this, &MainWindow::expandToolbar);
    connect(ui->viewLogButton, &QToolButton::clicked, this, &MainWindow::viewLog);
    connect(ui->aboutButton, &QToolButton::clicked, this, &MainWindow::showAbout);
    connect(ui->stopAllButton, &QToolButton::clicked, this, &MainWindow::stopAll);
    connect(ui->outputLevelSlider, &QSlider::valueChanged, this,
            [this](int tenths) { setOutputLevelDb(tenths / 10.0); });
    // Escape stops everything wherever the focus is in the main window. Only there: the program's other
    // windows (the log viewer beside the show, its dialogs) keep Escape for closing themselves.
    m_stopAllShortcut = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    m_stopAllShortcut->setObjectName(QStringLiteral("stopAllShortcut"));
    m_stopAllShortcut->setContext(Qt::WindowShortcut);
    connect(m_stopAllShortcut, &QShortcut::activated, this, &MainWindow::stopAll);

    // The program's style rules name the toolbar's buttons; they are given to the toolbar only, not
    // to the whole application: a style sheet over the boards would make every pad's widgets keep
    // parsed rules and looks of their own (megabytes for a large show, and seconds to show it).
    QFile styleFile(QStringLiteral(":/style/style.css"));
    // When the sheet cannot be opened the toolbar keeps the default look and the start goes on.
    if (styleFile.open(QIODevice::ReadOnly | QIODevice::Text))
        ui->toolbarWidget->setStyleSheet(QString::fromUtf8(styleFile.readAll()));

    ui->settings->setStyleSheet(QStringLiteral("QToolButton::menu-indicator {image: none;}"));

    m_outsideControl->applySettings();

    // 900 x 600 to begin with, wider where the toolbar needs it to show its clock whole.
    ensurePolished();
    // By now the style sheet has been applied to the toolbar, so sizeHint() counts the styled
    // fonts and paddings. The larger width wins: a hint of 1040 gives 1040 by 600, a hint of 800
    // leaves 900 by 600.
    resize(std::max(width(), sizeHint().width()), height());
}

MainWindow::~MainWindow()
{
    // ui was made without a parent, so nothing else frees it. The widgets it points to are
    // children of the window and go with that.
    delete ui;
}

// The object name is what rules in a style sheet can address, so changing one can cost a button
// its look. The icon size has to agree with the collapsed size in expandToolbar().
static QToolButton *makeToolButton(QWidget *parent, const char *objectName, const QString &icon)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(QLatin1String(objectName));
    button->setIcon(QIcon(icon));
    button->setIconSize(QSize(24, 24));
    return button;
}

// Fills the toolbar from left to right in the order of the addWidget() calls. Boards, meter and
// output level are not made here: the constructor appends them to verticalLayout, below the
// toolbar. The texts come last, once the widgets exist.
void MainWindow::setupUi()
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("MainWindow"));
    resize(900, 600);
    setWindowIcon(QIcon(QStringLiteral(":/icon/app-icon")));

    ui->centralWidget = new QWidget(this);
    ui->centralWidget->setObjectName(QStringLiteral("centralWidget"));
    ui->verticalLayout = new QVBoxLayout(ui->centralWidget);
    ui->verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    ui->verticalLayout->setSpacing(6);
    ui->verticalLayout->setContentsMargins(9, 9, 9, 9);

    ui->toolbarWidget = new QWidget(ui->centralWidget);
    ui->toolbarWidget->setObjectName(QStringLiteral("toolbarWidget"));
    ui->toolbarLayout = new QHBoxLayout(ui->toolbarWidget);
    ui->toolbarLayout->setObjectName(QStringLiteral("toolbarLayout"));
    ui->toolbarLayout->setSpacing(6);
    ui->toolbarLayout->setContentsMargins(0, 0, 0, 0);

    ui->ProjectSelector = new QComboBox(ui->toolbarWidget);
    ui->ProjectSelector->setObjectName(QStringLiteral("ProjectSelector"));
    ui->ProjectSelector->setMinimumSize(QSize(220, 0));
    ui->toolbarLayout->addWidget(ui->ProjectSelector);

    ui->presetManagerButton = makeToolButton(ui->toolbarWidget, "presetManagerButton", QStringLiteral(":/icon/preset-manager"));
    ui->toolbarLayout->addWidget(ui->presetManagerButton);
    ui->savePresetButton = makeToolButton(ui->toolbarWidget, "savePresetButton", QStringLiteral(":/icon/save"));
    ui->toolbarLayout->addWidget(ui->savePresetButton);
    ui->stopAllButton = makeToolButton(ui->toolbarWidget, "stopAllButton", QStringLiteral(":/icon/stop-all"));
    ui->toolbarLayout->addWidget(ui->stopAllButton);

    ui->runningTimeLabel = new QLabel(ui->toolbarWidget);
    ui->runningTimeLabel->setObjectName(QStringLiteral("runningTimeLabel"));
    ui->runningTimeLabel->setMinimumSize(QSize(90, 24));
    ui->runningTimeLabel->setAlignment(Qt::AlignCenter);
    ui->runningTimeLabel->setCursor(Qt::PointingHandCursor);
    // Set once: setting a style sheet polishes the label again, even when it is the same sheet.
    ui->runningTimeLabel->setStyleSheet(QStringLiteral(
        "QLabel {background-color: #202020;color: #ff0000;border: 2px solid #555555;border-radius: 6px;"
        "font-family: 'Consolas';font-size: 18pt;font-weight: bold;padding: 2px 8px;}"));
    ui->toolbarLayout->addWidget(ui->runningTimeLabel);

    ui->timerFrame = new ClickableFrame(ui->toolbarWidget);
    ui->timerFrame->setObjectName(QStringLiteral("timerFrame"));
    ui->timerFrame->setFrameShape(QFrame::StyledPanel);
    ui->timerFrame->setFrameShadow(QFrame::Raised);
    ui->timerFrame->setCursor(Qt::PointingHandCursor);
    // CountdownFlash remembers this sheet when a flash begins and puts it back at the end, so a
    // change of the plain look belongs here.
    ui->timerFrame->setStyleSheet(
        QStringLiteral("QFrame {background-color:#202020;border:2px solid #555555;border-radius:6px;}"));
    ui->horizontalLayoutTimer = new QHBoxLayout(ui->timerFrame);
    ui->horizontalLayoutTimer->setObjectName(QStringLiteral("horizontalLayoutTimer"));
    ui->horizontalLayoutTimer->setContentsMargins(6, 2, 6, 2);
    ui->timerTitleLabel = new QLabel(ui->timerFrame);
    ui->timerTitleLabel->setObjectName(QStringLiteral("timerTitleLabel"));
    ui->timerTitleLabel->setCursor(Qt::PointingHandCursor);
    // QLabel derives from QFrame, so the frame's QFrame rule reaches its labels as well. Without
    // border:none and the transparent background each label would draw a box of its own, and a
    // second red one during a flash.
    ui->timerTitleLabel->setStyleSheet(QStringLiteral(
        "QLabel {border:none;background:transparent;color:#d0d0d0;font-family:'Segoe UI';font-size:9pt;}"));
    ui->horizontalLayoutTimer->addWidget(ui->timerTitleLabel);
    ui->timerValueLabel = new QLabel(ui->timerFrame);
    ui->timerValueLabel->setObjectName(QStringLiteral("timerValueLabel"));
    ui->timerValueLabel->setAlignment(Qt::AlignCenter);
    ui->timerValueLabel->setCursor(Qt::PointingHandCursor);
    ui->timerValueLabel->setStyleSheet(QStringLiteral(
        "QLabel {border:none;background:transparent;color:#3399ff;font-family:'Consolas';font-size:18pt;"
        "font-weight:bold;}"));
    ui->horizontalLayoutTimer->addWidget(ui->timerValueLabel);
    ui->toolbarLayout->addWidget(ui->timerFrame);

    // This spacer and its twin before the settings button share the free width, which sets the
    // three buttons between them apart from both ends of the toolbar.
    ui->toolbarLayout->addItem(new QSpacerItem(40, 24, QSizePolicy::Expanding, QSizePolicy::Minimum));

    ui->expandToolbarButton = makeToolButton(ui->toolbarWidget, "expandToolbarButton", QStringLiteral(":/icon/expand-toolbar"));
    ui->toolbarLayout->addWidget(ui->expandToolbarButton);
    ui->viewLogButton = makeToolButton(ui->toolbarWidget, "viewLogButton", QStringLiteral(":/icon/view-log"));
    ui->toolbarLayout->addWidget(ui->viewLogButton);
    ui->aboutButton = makeToolButton(ui->toolbarWidget, "aboutButton", QStringLiteral(":/icon/about"));
    ui->toolbarLayout->addWidget(ui->aboutButton);

    ui->toolbarLayout->addItem(new QSpacerItem(40, 24, QSizePolicy::Expanding, QSizePolicy::Minimum));

    ui->settings = makeToolButton(ui->toolbarWidget, "settings", QStringLiteral(":/icon/settings"));
    // A press opens the menu at once; no action of the button itself is connected.
    ui->settings->setPopupMode(QToolButton::InstantPopup);
    ui->settings->setStyleSheet(QStringLiteral("QToolButton::menu-indicator {image: none;}"));
    ui->toolbarLayout->addWidget(ui->settings);

    ui->verticalLayout->addWidget(ui->toolbarWidget);
    setCentralWidget(ui->centralWidget);
    retranslateUi();
}

// Sets the fixed texts of the window and its toolbar; the menu gets its own in
// buildSettingsMenu(). It also writes 00:00:00 into both clocks, so a later call would show that
// until their next tick.
void MainWindow::retranslateUi()
{
    setWindowTitle(tr("Kavadeck"));
    ui->presetManagerButton->setToolTip(tr("Preset Manager"));
    ui->savePresetButton->setToolTip(tr("Save Preset"));
    ui->stopAllButton->setToolTip(tr("Stop All (Esc)"));
    ui->runningTimeLabel->setText(tr("00:00:00"));
    ui->runningTimeLabel->setToolTip(tr("Running Time"));
    ui->timerTitleLabel->setText(tr("Target Time"));
    ui->timerTitleLabel->setToolTip(tr("Target Time Timer"));
    ui->timerValueLabel->setText(tr("00:00:00"));
    ui->timerValueLabel->setToolTip(tr("Target Time Timer"));
    ui->expandToolbarButton->setToolTip(tr("Expand toolbar"));
    ui->viewLogButton->setToolTip(tr("View Log"));
    ui->aboutButton->setToolTip(tr("About"));
    ui->settings->setToolTip(tr("Settings"));
}

// The order of the calls is the order of the entries. Each checkable entry made here gets its
// state before its toggled signal is connected, so building the menu neither writes a setting nor
// applies a lock.
void MainWindow::buildSettingsMenu()
{
    settingsMenu = new QMenu(this);
    settingsMenu->setObjectName(QStringLiteral("settingsMenu"));

    showVumeterAction = settingsMenu->addAction(tr("Show Vumeter"));
    connect(showVumeterAction, &QAction::triggered, this, &MainWindow::toggleVumeter);
    settingsMenu->addSeparator();

    // One helper serves the three locks: an entry writes the flag it was given and then applies
    // them all. The pointer leads to a member of this window, and the window is also the context
    // of the connection, so the flag is not touched once the window is gone.
    const auto addLock = [this](const QString &text, bool *flag) {
        QAction *action = settingsMenu->addAction(text);
        action->setCheckable(true);
        action->setChecked(*flag);
        connect(action, &QAction::toggled, this, [this, flag](bool on) {
            *flag = on;
            applyLocks();
        });
        return action;
    };
    lockDeskAction = addLock(tr("Lock Desk"), &m_deskLocked);
    lockPadSwapAction = addLock(tr("Lock Pad Swap"), &m_padSwapLocked);
    lockTabSwapAction = addLock(tr("Lock Tab Swap"), &m_tabSwapLocked);
    settingsMenu->addSeparator();

    stopAllFadeAction = settingsMenu->addAction(tr("Stop All Fade Time..."));
    connect(stopAllFadeAction, &QAction::triggered, this, &MainWindow::editStopAllFade);
    settingsMenu->addSeparator();

    // There is no "folder-open" image among the resources, so the entry shows no icon.
    openStorageFolderAction = settingsMenu->addAction(QIcon(QStringLiteral(":/icon/folder-open")),
                                                      tr("Open KVD Storage Folder"));
    connect(openStorageFolderAction, &QAction::triggered, this, &MainWindow::openStorageFolder);
    openLastAtStartAction = settingsMenu->addAction(tr("Open the last project at start"));
    openLastAtStartAction->setCheckable(true);
    openLastAtStartAction->setChecked(SessionMemory::openLastAtStart());
    connect(openLastAtStartAction, &QAction::toggled, this, [](bool on) { SessionMemory::setOpenLastAtStart(on); });
    QAction *refuseLoadingAction = settingsMenu->addAction(tr("Refuse to start a pad still loading"));
    refuseLoadingAction->setObjectName(QStringLiteral("refuseLoadingAction"));
    refuseLoadingAction->setCheckable(true);
    // The rule is kept by LoadingStartRule, not in this window; the entry only shows it and passes
    // changes on.
    refuseLoadingAction->setChecked(LoadingStartRule::refuses());
    connect(refuseLoadingAction, &QAction::toggled, this, [](bool on) { LoadingStartRule::setRefuses(on); });
    settingsMenu->addSeparator();

    m_outsideControl->addMenuEntries(settingsMenu);
    (new AudioMenu(this))->addMenuEntries(settingsMenu);
    manageAudioEditorAction = settingsMenu->addAction(tr("Manage Audio Editor"));
    connect(manageAudioEditorAction, &QAction::triggered, this, [this] {
        AudioEditorDialog dialog(this);
        Prompts::exec(&dialog);
    });
    // Closes the menu, not the window or the program.
    QAction *closeAction = settingsMenu->addAction(tr("Close"));
    connect(closeAction, &QAction::triggered, settingsMenu, &QMenu::close);
    settingsMenu->addSeparator();

    ui->settings->setMenu(settingsMenu);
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

// Replaces the times alone. Pads are matched to times by position, so a caller that uses both has
// to set the pads as well.
void MainWindow::setCountdownTargets(const QList<QTime> &targets)
{
    targetTimes = targets;
}

bool MainWindow::deskLocked() const
{
    return m_deskLocked;
}

OutsideControl *MainWindow::outsideControl() const
{
    return m_outsideControl;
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
    const QDir dataDir(dataFolderPath());
    // presetsDir gets its value here, and saving and loading build their paths from it, so the
    // constructor's call has to come before either of them.
    presetsDir = QDir(projectFolderPath());
    if (!presetsDir.exists())
        presetsDir.mkpath(QStringLiteral("."));
    qCDebug(lcApp) << ">>> KVD data folder:" << dataDir.absolutePath();
    qCDebug(lcApp) << ">>> KVD presets folder:" << presetsDir.absolutePath();

    const QStringList names = listProjectFiles(presetsDir);

    // Refilling must never load a project: the selector's signals stay blocked meanwhile.
    const bool wasBlocked = ui->ProjectSelector->blockSignals(true);
    // Refilling also loses the selected entry. A caller that wants a certain project shown has to
    // select it again afterwards, as savePresetUnder() does.
    ui->ProjectSelector->clear();
    ui->ProjectSelector->addItems(names);
    ui->ProjectSelector->setMaxVisibleItems(int(names.size()));
    // Puts back the earlier state instead of plain false, so a caller that had blocked the signals
    // itself finds them still blocked.
    ui->ProjectSelector->blockSignals(wasBlocked);

    qCDebug(lcApp) << ">>> KVD projects:" << names;
}

// ---- Projects: file format ----------------------------------------------------------------------

bool MainWindow::saveProjectFile(const QString &path, QString *failedPart)
{
    // m_show goes along with the boards, so the output level and the Stop All fade are handed over
    // for saving with the project.
    return ProjectFile::save(boardSelector, path, failedPart, m_show);
}

bool MainWindow::loadProjectFile(const QString &path, bool *boardsReplaced, int *boardsSkipped)
{
    // The loader gets a copy that starts from the present values. The copy is then applied
    // whatever the result, through setShowSettings(), which brings it into range and passes the
    // output level on to the slider, the label and the engine.
    ShowSettings show = m_show;
    const bool loaded = ProjectFile::load(boardSelector, path, boardsReplaced, boardsSkipped, &show);
    setShowSettings(show);
    return loaded;
}

// The part of the project a save could not write, as a paragraph below the failure message.
static QString failureDetail(const QString &failedPart)
{
    return failedPart.isEmpty() ? QString() : MainWindow::tr("\n\nUnable to write %1.").arg(failedPart);
}

// ---- Projects: load and save flows --------------------------------------------------------------

void MainWindow::savePresetAs(QString p_presetName)
{
    // For callers with no use for the result; by the time this returns, the user has already been
    // told of a failure.
    savePresetUnder(p_presetName);
}

// Writes first and changes names afterwards: when the write fails, currentPresetName and the
// remembered last project stay as they were. Each path that returns false has shown a warning, so
// callers need not add one.
bool MainWindow::savePresetUnder(const QString &p_presetName)
{
    qCDebug(lcApp) << ">>> savePresetAs:" << p_presetName;
    // The save dialog refuses such names already; the check keeps any
    // other caller from writing outside the project folder.
    if (projectFileName(p_presetName, nullptr) == ProjectNameCheck::LeavesFolder) {
        Prompts::warning(this, tr("Save Preset"), projectNameLeavesFolderMessage());
        return false;
    }
    const QString path = presetsDir.absoluteFilePath(p_presetName);
    QString failure;
    if (!saveProjectFile(path, &failure)) {
        Prompts::warning(this, tr("Save Preset"), tr("Unable to save preset:\n") + path + failureDetail(failure));
        return false;
    }
    currentPresetName = p_presetName;
    SessionMemory::setLastProject(p_presetName);
    // A project saved under a new name has to be in the list before findText() below can find it.
    refreshProjectList();
    // Show the saved project in the selector without loading it again.
    const bool wasBlocked = ui->ProjectSelector->blockSignals(true);
    const int index = ui->ProjectSelector->findText(p_presetName, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index >= 0)
        ui->ProjectSelector->setCurrentIndex(index);
    ui->ProjectSelector->blockSignals(wasBlocked);
    qCDebug(lcApp) << ">>> Project saved:" << p_presetName;
    return true;
}

void MainWindow::savePreset()
{
    saveCurrentProject();
}

// False means that a save was tried and failed, which closeEvent() relies on to keep the window
// open. The confirm flag governs the success message alone; failures are shown in either case.
bool MainWindow::saveCurrentProject(bool confirm)
{
    // The blank template is never overwritten by Save: it is saved under a new name instead.
    if (currentPresetName.isEmpty() || currentPresetName == QLatin1String("_BlankProject.kvd")) {
        QStringList names;
        for (int i = 0; i < ui->ProjectSelector->count(); ++i)
            names << ui->ProjectSelector->itemText(i);
        // The dialog is given the names the selector holds at this moment, not a fresh look at the
        // folder.
        SavePresetDialog dialog(this, names);
        bool written = true; // a cancelled dialog writes nothing and fails nothing
        // written is captured by reference, which holds because the dialog is run and finished
        // inside this scope. The dialog only supplies a name; the file is written by
        // savePresetUnder(), and its result travels back through the variable.
        connect(&dialog, &SavePresetDialog::savePresetAs, this,
                [this, &written](const QString &p_presetName) { written = savePresetUnder(p_presetName); });
        Prompts::exec(&dialog);
        return written;
    }
    if (!savePresetUnder(currentPresetName))
        return false;
    if (confirm)
        Prompts::information(this, tr("Save Preset"), tr("Project recorded and updated!"));
    return true;
}

// Window place and meter depend on the same setting as the last project: with it switched off, the
// window keeps the size and state the constructor gave it.
void MainWindow::restoreWindowState()
{
    if (!SessionMemory::openLastAtStart())
        return;
    const QByteArray geometry = SessionMemory::windowGeometry();
    if (!geometry.isEmpty())
        restoreGeometry(geometry);
    // There is only a toggle, so it may run just when the stored state differs from the present
    // one; otherwise a meter that should stay would be switched off.
    if (SessionMemory::vumeterShown() != vumeterVisible)
        toggleVumeter();
}

bool MainWindow::openLastProject()
{
    if (!SessionMemory::openLastAtStart())
        return false;
    const QString name = SessionMemory::lastProject();
    // Only a project of the folder, as the selector lists it: a name that went missing opens nothing.
    const int index = name.isEmpty() ? -1 : ui->ProjectSelector->findText(name, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index < 0) {
        if (!name.isEmpty())
            qCDebug(lcApp) << ">>> Last project no longer there:" << name;
        return false;
    }
    // If the selector already stands on this entry it sends no signal, so the load is called
    // directly below. The block keeps it from running a second time when the entry does change.
    const bool wasBlocked = ui->ProjectSelector->blockSignals(true);
    ui->ProjectSelector->setCurrentIndex(index);
    ui->ProjectSelector->blockSignals(wasBlocked);
    loadPreset(name);
    // loadPreset() returns nothing, so the outcome is read from the name it takes over after a
    // complete load.
    return currentPresetName == name;
}

// Works in three stages: offer to save the current project, replace the boards, take over the new
// name. If the offered save fails, it stops before the boards are touched, so unsaved work is
// still there. Answering No goes on without writing.
void MainWindow::loadPreset(QString p_presetName)
{
    // The selector reports an empty text when it has no current entry, and that names no project.
    if (p_presetName.isEmpty())
        return;
    // Without a current project there is no name to save under, so nothing is asked. Choosing the
    // current project again does not ask either: its boards are replaced by what the file holds.
    if (!currentPresetName.isEmpty() && currentPresetName != p_presetName) {
        const auto answer = Prompts::question(this, tr("Load Project"), tr("Save current project before loading a new one?"),
                                              QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
        if (answer == QMessageBox::Yes) {
            QString failure;
            if (!saveProjectFile(presetsDir.absoluteFilePath(currentPresetName), &failure)) {
                Prompts::warning(this, tr("Save Project"),
                                 tr("Unable to save current project:\n") + currentPresetName + failureDetail(failure));
                return;
            }
            qCDebug(lcApp) << ">>> Current project saved:" << currentPresetName;
        }
    }

    qCDebug(lcApp) << ">>> loadPreset:" << p_presetName;
    const QString path = presetsDir.absoluteFilePath(p_presetName);
    bool boardsReplaced = false;
    int boardsSkipped = 0;
    const bool loaded = loadProjectFile(path, &boardsReplaced, &boardsSkipped);
    // Looked at before the result of the load, so the user learns of skipped boards even when the
    // load as a whole failed.
    if (boardsSkipped > 0) {
        Prompts::warning(this, tr("Load Preset"),
                         tr("Only the first %1 boards of this project were loaded; %2 more were skipped.")
                             .arg(ProjectFile::maxBoards)
                             .arg(boardsSkipped));
    }
    if (!loaded) {
        // A file that broke halfway has already replaced the boards of the current project with
        // part of its own. Saving them under the current name would overwrite that project with
        // the broken one's remains, so no project is current any more: Save asks for a name.
        if (boardsReplaced)
            currentPresetName.clear();
        Prompts::warning(this, tr("Load Preset"), tr("Unable to load preset:\n") + path);
        return;
    }
    // Taken over only after a complete load, because Save writes to the file of this name.
    currentPresetName = p_presetName;
    SessionMemory::setLastProject(p_presetName);
    qCDebug(lcApp) << ">>> Project loaded:" << p_presetName;
    showCheckBar->checkWhenLoaded();
}

bool MainWindow::openProjectByName(const QString &name)
{
    // A disabled selector stops only the user's hand. A call that comes in by name does not pass
    // through it, so the lock has to be tested here too.
    if (m_deskLocked) {
        logWarning(QStringLiteral("Project not opened, the desk is locked \"%1\"").arg(name));
        return false;
    }
    QString fileName;
    // A name that is not accepted ends as -1, just like one that is not in the list, so both get
    // the same message. fileName is used only after an Ok.
    const int index = projectFileName(name, &fileName) == ProjectNameCheck::Ok
        ? ui->ProjectSelector->findText(fileName, Qt::MatchExactly | Qt::MatchCaseSensitive)
        : -1;
    if (index < 0) {
        logWarning(QStringLiteral("Project not found \"%1\"").arg(name));
        Prompts::warning(this, tr("Open Project"), tr("There is no project \"%1\" in the project folder:\n%2")
                                                       .arg(name, presetsDir.absolutePath()));
        return false;
    }
    // The selector shows the name and loadPreset asks what a choice in the selector asks.
    const bool wasBlocked = ui->ProjectSelector->blockSignals(true);
    ui->ProjectSelector->setCurrentIndex(index);
    ui->ProjectSelector->blockSignals(wasBlocked);
    loadPreset(fileName);
    return currentPresetName == fileName;
}

// ---- Clocks -------------------------------------------------------------------------------------

void MainWindow::openTimerDialog()
{
    TimerDialog dialog(this);
    dialog.setPadChoices(countdownPadChoices());
    dialog.setTargetTimes(targetTimes, targetPads);
    // Times and pads are taken over together, since only their positions tie them to each other.
    // After a cancel both lists stay as they were.
    if (Prompts::exec(&dialog) == QDialog::Accepted) {
        targetTimes = dialog.targetTimes();
        targetPads = dialog.targetPads();
    }
    // From the first use on, the countdown runs for the rest of the session.
    countdownTimer->start(1000);
}

void MainWindow::updateRunningTime()
{
    ui->runningTimeLabel->setText(QTime::currentTime().toString(QStringLiteral("HH:mm:ss")));
}

void MainWindow::updateCountdownTimers()
{
    // Reading the clock is kept apart from the work, so tickCountdown() can be run for any given
    // time.
    tickCountdown(QDateTime::currentDateTime());
}

// With targets 12:00:00 and 13:00:00, the tick at 12:00:00 shows 00:00:00 and reports position 0
// as reached. The first pad is taken out of its list, 13:00:00 stays as the only target, the
// display starts to flash and the pad is started.
void MainWindow::tickCountdown(const QDateTime &now)
{
    const CountdownTick tick = countdownTick(now, targetTimes);
    ui->timerTitleLabel->setText(tick.title);
    ui->timerValueLabel->setText(tick.value);
    // The pads go with their targets: a reached one leaves the list with its time, an emptied list
    // takes them all.
    CountdownPad pad;
    // The list of pads can be shorter than that of the times, for example after
    // setCountdownTargets() alone. pad then keeps its default of -1 in each field, isSet() is
    // false, and the display flashes without a pad being started.
    if (tick.reached >= 0 && tick.reached < targetPads.size())
        pad = targetPads.takeAt(tick.reached);
    if (tick.targets.isEmpty())
        targetPads.clear();
    // Stored before the flash and the pad start, so anything these set off already finds the
    // reached target gone.
    targetTimes = tick.targets;
    if (tick.reached < 0)
        return;
    countdownFlash->start();
    if (pad.isSet())
        startCountdownPad(pad);
}

void MainWindow::startCountdownPad(const CountdownPad &cell)
{
    // A cell is only a position, and boards can have changed since it was chosen. It is therefore
    // looked up anew, and a board or pad that is no longer there comes out as null and ends in the
    // warning below.
    SoundBoard *board = cell.board < boardSelector->boardCount() ? boardSelector->boardAt(cell.board) : nullptr;
    SoundButton *pad = board ? board->buttonAt(cell.row, cell.column) : nullptr;
    // Rows and columns are counted from 1 in the log: row 1, column 2 of a board named A reads "A,
    // row 2, column 3". When the board is gone, its number stands in for the name.
    const QString where = QStringLiteral("%1, row %2, column %3")
                              .arg(board ? boardSelector->boardName(cell.board) : QString::number(cell.board + 1))
                              .arg(cell.row + 1)
                              .arg(cell.column + 1);
    if (!pad || !pad->hasMedia()) {
        logWarning(QStringLiteral("Target time reached, but no playable pad at %1").arg(where));
        return;
    }
    if (pad->isPlaying())
        return; // it sounds already: a target never stops a pad
    logInfo(QStringLiteral("Target time reached, starting the pad at %1").arg(where));
    pad->triggerByShortcut();
}

QList<TimerDialog::PadChoice> MainWindow::countdownPadChoices() const
{
    QList<TimerDialog::PadChoice> choices;
    for (int b = 0; b < boardSelector->boardCount(); ++b) {
        const SoundBoard *board = boardSelector->boardAt(b);
        // The test for a missing board sits in the loop condition, so such a board adds no choices
        // and the walk goes on with the next.
        for (int r = 0; board && r < board->rowCount(); ++r) {
            for (int c = 0; c < board->columnCount(); ++c) {
                const SoundButton *pad = board->buttonAt(r, c);
                // Only pads with a file can be chosen. Whether the file is playable is tested when
                // the target time comes, in startCountdownPad().
                if (!pad || pad->filePath().isEmpty())
                    continue;
                TimerDialog::PadChoice choice;
                choice.pad = CountdownPad{b, r, c};
                // The file intro.v2.wav at row 0, column 2 of a board named Show gives "Show 1-3:
                // intro.v2", as completeBaseName() cuts off the last suffix only.
                choice.label = QStringLiteral("%1 %2-%3: %4")
                                   .arg(boardSelector->boardName(b))
                                   .arg(r + 1)
                                   .arg(c + 1)
                                   .arg(QFileInfo(pad->filePath()).completeBaseName());
                choices.append(choice);
            }
        }
    }
    return choices;
}

QList<CountdownPad> MainWindow::countdownPads() const
{
    return targetPads;
}

// Entry i belongs to entry i of the target times. The lengths are not compared here;
// tickCountdown() copes with a list that is too short.
void MainWindow::setCountdownPads(const QList<CountdownPad> &pads)
{
    targetPads = pads;
}

// ---- Window commands ----------------------------------------------------------------------------

void MainWindow::openPresetManager()
{
    ProjectManagerDialog dialog(this);
    const int result = Prompts::exec(&dialog);
    const QString name = dialog.selectedProject();
    // Done whatever the dialog's result, since the files in the folder may have changed while it
    // was open, even if it was then cancelled.
    refreshProjectList();
    if (result != QDialog::Accepted || name.isEmpty())
        return;
    const int index = ui->ProjectSelector->findText(name, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index < 0)
        return;
    // With the selector's signals live: a change of its text loads the project through loadPreset.
    ui->ProjectSelector->setCurrentIndex(index);
    loadPreset(name);
}

void MainWindow::expandToolbar()
{
    toolbarExpanded = !toolbarExpanded;
    const QSize iconSize = toolbarExpanded ? QSize(38, 38) : QSize(24, 24);
    // The toolbar's buttons are named one by one, so a new one has to be added here or it keeps
    // its size when the others grow.
    for (QToolButton *button : {ui->presetManagerButton, ui->savePresetButton, ui->stopAllButton, ui->expandToolbarButton,
                                ui->viewLogButton, ui->aboutButton, ui->settings})
        button->setIconSize(iconSize);
    // A minimum of 0 lifts the limit again, and the selector goes back to its natural height.
    ui->ProjectSelector->setMinimumHeight(toolbarExpanded ? 42 : 0);
}

void MainWindow::viewLog()
{
    // A window of its own, not modal: the show goes on while it is open.
    if (!logViewer)
        logViewer = new LogMaker(this);
    else
        logViewer->updateLog();
    // show() alone changes nothing for a viewer that is already open, so the two calls after it
    // bring it to the front and give it the focus.
    logViewer->show();
    logViewer->raise();
    logViewer->activateWindow();
}

void MainWindow::showAbout()
{
    // The program's version is fixed when it is compiled, while qVersion() names the Qt library in
    // use at run time.
    Prompts::about(this, tr("About"),
                   tr("Kavadeck\naudio cartwall\n\nVersion %1\nQt %2\n\n"
                      "Built by the Kavadeck developers for live sound and broadcast operators.\n\n"
                      "Questions and bug reports: through the project's issue tracker.")
                       .arg(QStringLiteral(KAVADECK_VERSION), QString::fromLatin1(qVersion())));
}

// Applies all the flags each time, whichever one changed, so the result depends on their state and
// not on the order of clicks. Disabling boardSelector takes its pads along, because Qt passes the
// disabled state on to child widgets. The Escape shortcut belongs to the window, which is not
// disabled, so it keeps working.
void MainWindow::applyLocks()
{
    const bool enabled = !m_deskLocked;
    for (QWidget *widget : std::initializer_list<QWidget *>{
             ui->ProjectSelector, ui->presetManagerButton, ui->savePresetButton, ui->expandToolbarButton,
             ui->viewLogButton, ui->aboutButton, boardSelector, ui->timerFrame, ui->outputLevelSlider}) {
        if (widget)
            widget->setEnabled(enabled);
    }
    // The settings menu holds the lock itself, so it must stay reachable; Stop All always works.
    ui->settings->setEnabled(true);
    ui->stopAllButton->setEnabled(true);

    boardSelector->setPadSwapLocked(m_padSwapLocked);
    boardSelector->setTabSwapLocked(m_tabSwapLocked);
}

ShowSettings MainWindow::showSettings() const
{
    return m_show;
}

// Takes in a whole set of settings: clamped() brings it into range, then the output level is
// passed on. Setting m_show directly would leave the slider, the label and the engine at the old
// level. The fade time needs no such step, as stopAll() reads it when it runs.
void MainWindow::setShowSettings(const ShowSettings &settings)
{
    m_show = settings.clamped();
    setOutputLevelDb(m_show.outputGainDb);
}

void MainWindow::setOutputLevelDb(double p_gainDb)
{
    m_show.outputGainDb = PadSettings::clampGainDb(p_gainDb);
    {
        // Without this block, setValue() would call this method again through valueChanged with a
        // value rounded to tenths: a stored 1.25 dB would put the slider at 13 and come back as
        // 1.3 dB. The inner braces end the block right after the slider is set.
        const QSignalBlocker hold(ui->outputLevelSlider);
        // Rounded because a plain cast cuts off: a product of -2.9999 would become -2 instead of
        // -3.
        ui->outputLevelSlider->setValue(int(std::lround(m_show.outputGainDb * 10)));
    }
    showOutputLevel();
    // The engine takes a linear factor, not decibels: 0 dB gives 1.0, -6 dB about 0.5 and -20 dB
    // gives 0.1.
    AudioEngine::instance()->setOutputGain(float(std::pow(10.0, m_show.outputGainDb / 20.0)));
}

void MainWindow::showOutputLevel()
{
    ui->outputLevelLabel->setText(tr("Output %1 dB").arg(m_show.outputGainDb, 0, 'f', 1));
}

void MainWindow::stopAll()
{
    qCDebug(lcApp) << ">>> STOP ALL" << "fade ms:" << m_show.stopAllFadeMs;
    // Goes through the boards by position, so those on tabs not in view are stopped as well. There
    // is no lock test, so it also works with a locked desk.
    for (int i = 0; i < boardSelector->boardCount(); ++i) {
        if (SoundBoard *board = boardSelector->boardAt(i))
            board->stopAll(m_show.stopAllFadeMs);
    }
}

void MainWindow::editStopAllFade()
{
    const QString text = Prompts::getText(this, tr("Stop All"), tr("Fade time of Stop All (ms, 0 to 10000):"),
                                          QLineEdit::Normal, QString::number(m_show.stopAllFadeMs));
    // An empty text changes nothing and brings no warning, unlike a text that is not a number.
    if (text.isEmpty())
        return;
    bool ok = false;
    // Blanks around the number are allowed: " 250 " is read as 250. "1.5" and "abc" leave ok
    // false.
    const int ms = text.trimmed().toInt(&ok);
    if (!ok) {
        Prompts::warning(this, tr("Stop All"), tr("The fade time must be a whole number of milliseconds."));
        return;
    }
    // The range named in the prompt is not tested here. The number goes through clamped() in
    // setShowSettings() before it is kept, and the other settings come along unchanged in the
    // copy.
    ShowSettings show = m_show;
    show.stopAllFadeMs = ms;
    setShowSettings(show);
}

void MainWindow::toggleVumeter()
{
    // Flag, meter, stored state and menu text change together here, so the meter should not be
    // shown or hidden in another way. The text names what the next click does. The menu has to
    // exist by now, as its entry is written to.
    vumeterVisible = !vumeterVisible;
    vumeter->setVisible(vumeterVisible);
    SessionMemory::setVumeterShown(vumeterVisible);
    showVumeterAction->setText(vumeterVisible ? tr("Hide Vumeter") : tr("Show Vumeter"));
}

void MainWindow::openStorageFolder()
{
    // fromLocalFile() is needed for a path: given as a plain URL, a Windows drive letter would be
    // read as the scheme.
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
    // Cancel answers both Enter and Escape, so a stray key, Escape being the Stop All key as well,
    // does not end a running show.
    box.setDefaultButton(cancel);
    box.setEscapeButton(cancel);
    Prompts::exec(&box);

    // For buttons added by hand the value exec() returns does not tell which one it was, so the
    // choice is read from the box itself.
    if (box.clickedButton() == saveAndExit) {
        // The window closes even when the save dialog is cancelled; only a file that could not be
        // written keeps it open, so that the operator who asked to save does not lose the show.
        if (saveCurrentProject(false))
            event->accept();
        else
            event->ignore();
    } else if (box.clickedButton() == exitWithoutSaving) {
        event->accept();
    } else {
        // Cancel lands here, and so does any other end of the box that is not one of the two
        // exits.
        event->ignore();
    }
    // The next start opens where this one ends.
    if (event->isAccepted())
        SessionMemory::setWindowGeometry(saveGeometry());
}
