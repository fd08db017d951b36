#pragma once

#include <QDir>
#include <QList>
#include <QMainWindow>
#include <QString>
#include <QTime>

#include "app/Countdown.h"
#include "app/TimerDialog.h"
#include "project/ShowSettings.h"

class BoardSelector;
class CountdownFlash;
class ShowCheckBar;
class LogMaker;
class ClickableFrame;
class QAction;
class QComboBox;
class QHBoxLayout;
class QLabel;
class QMenu;
class QShortcut;
class QSlider;
class QSpacerItem;
class QTimer;
class QToolButton;
class QVBoxLayout;
class UnderrunIndicator;
class Vumeter;

// The one top-level window: toolbar (project selector and buttons, clocks, settings menu), the board
// area and the stereo level meter.
class OutsideControl;

class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    // Projects: the folder, the selector's list, the file format.
    void refreshProjectList();
    bool saveProjectFile(const QString &path, QString *failedPart = nullptr);
    bool loadProjectFile(const QString &path, bool *boardsReplaced = nullptr, int *boardsSkipped = nullptr);

    QString currentProjectName() const; // file name with ".kvd"; empty when no project is current
    // Opens the project `name` (with or without ".kvd") of the project folder as if it were chosen in
    // the selector; an unknown name, or a locked desk, opens nothing and says so. True when it loaded.
    bool openProjectByName(const QString &name);
    QDir projectFolder() const;
    QList<QTime> countdownTargets() const;
    void setCountdownTargets(const QList<QTime> &targets);
    // The pad each target starts, by position in the target list (a shorter list: none for the rest).
    QList<CountdownPad> countdownPads() const;
    void setCountdownPads(const QList<CountdownPad> &pads);
    // One second of the countdown at `now`: the display, a reached target's flash and its pad.
    void tickCountdown(const QDateTime &now);

    // Locks, as the settings menu's check marks show them.
    bool deskLocked() const;
    bool padSwapLocked() const;
    bool tabSwapLocked() const;

    // The project-wide output level and Stop All fade, as the toolbar shows them and the project stores.
    ShowSettings showSettings() const;
    void setShowSettings(const ShowSettings &settings);
    // MIDI, OSC and the web remote.
    OutsideControl *outsideControl() const;

    // The start where the last show was (while "Open the last project at start" is on): the window's
    // size, place and VU meter switch before it is shown, then the project used last.
    void restoreWindowState();
    bool openLastProject();

public slots:
    void savePresetAs(QString p_presetName);
    void savePreset();
    void loadPreset(QString p_presetName);
    void openTimerDialog();
    void updateRunningTime();
    void updateCountdownTimers();
    void openPresetManager();
    void expandToolbar();
    void viewLog();
    void showAbout();
    void applyLocks();
    void toggleVumeter();
    void openStorageFolder(); // the data folder in the desktop's file manager
    // Every sounding pad on every board fades out over the project's Stop All time, and every running
    // playlist stops; a second call while they fade cuts them at once. Escape and the toolbar's
    // button call it.
    void stopAll();
    void setOutputLevelDb(double p_gainDb);
    void editStopAllFade();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    struct Ui {
        QWidget *centralWidget = nullptr;
        QVBoxLayout *verticalLayout = nullptr;
        QWidget *toolbarWidget = nullptr;
        QHBoxLayout *toolbarLayout = nullptr;
        QComboBox *ProjectSelector = nullptr;
        QToolButton *presetManagerButton = nullptr;
        QToolButton *savePresetButton = nullptr;
        QToolButton *stopAllButton = nullptr;
        QSlider *outputLevelSlider = nullptr;
        QLabel *outputLevelLabel = nullptr;
        QLabel *runningTimeLabel = nullptr;
        ClickableFrame *timerFrame = nullptr;
        QHBoxLayout *horizontalLayoutTimer = nullptr;
        QLabel *timerTitleLabel = nullptr;
        QLabel *timerValueLabel = nullptr;
        QToolButton *expandToolbarButton = nullptr;
        QToolButton *viewLogButton = nullptr;
        QToolButton *aboutButton = nullptr;
        QToolButton *settings = nullptr;
    };

    void setupUi();
    void retranslateUi();
    void buildSettingsMenu();
    void startCountdownPad(const CountdownPad &cell);
    QList<TimerDialog::PadChoice> countdownPadChoices() const;
    bool savePresetUnder(const QString &p_presetName); // savePresetAs, telling whether the file was written
    // Save (the save dialog when no named project is current); false only when a file could not be
    // written, the warning shown. "Save & Exit" keeps the window open then.
    // `confirm`: "Project recorded and updated!" after a save under the current name (not on the way out).
    bool saveCurrentProject(bool confirm = true);

    Ui *ui = nullptr;
    LogMaker *logViewer = nullptr; // made on first use, then shown and hidden
    BoardSelector *boardSelector = nullptr;
    QDir presetsDir;
    QString currentPresetName;
    QTimer *runningTimer = nullptr;
    QList<QTime> targetTimes;
    QList<CountdownPad> targetPads;
    CountdownFlash *countdownFlash = nullptr;
    ShowCheckBar *showCheckBar = nullptr; // above the boards after a project opened
    QTimer *countdownTimer = nullptr;
    bool m_deskLocked = false;
    bool m_padSwapLocked = false;
    bool m_tabSwapLocked = false;
    Vumeter *vumeter = nullptr;
    UnderrunIndicator *underrunIndicator = nullptr;
    QMenu *settingsMenu = nullptr;
    QAction *lockDeskAction = nullptr;
    QAction *lockPadSwapAction = nullptr;
    QAction *lockTabSwapAction = nullptr;
    QAction *showVumeterAction = nullptr;
    QAction *openLastAtStartAction = nullptr; // "Open the last project at start"
    QAction *openStorageFolderAction = nullptr; // "Open KVD Storage Folder"
    QAction *manageAudioEditorAction = nullptr; // "Manage Audio Editor"
    bool vumeterVisible = false;
    ShowSettings m_show;
    QShortcut *m_stopAllShortcut = nullptr;
    QAction *stopAllFadeAction = nullptr; // "Stop All Fade Time..."

    OutsideControl *m_outsideControl = nullptr;

    static bool toolbarExpanded;
};
