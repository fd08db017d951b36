#pragma once

#include <QCoreApplication>

class QAction;
class QMenu;
class QWidget;
class SoundButton;

// The pad's settings menu: builds its entries for the pad as it is now, shows it under the anchor (the
// pad's settings button) and carries out the chosen entry on the pad. The pad itself keeps to playing
// and drawing.
class PadMenu
{
    Q_DECLARE_TR_FUNCTIONS(PadMenu)
public:
    PadMenu(SoundButton *pad, QWidget *anchor);

    // Shows the menu and runs what was chosen; returns once that is done.
    void exec();

private:
    void execForEmptyPad(QMenu &menu); // "Open File...", "Color", "Close"
    void openFile();
    void locateFile(); // a missing file, and the show's others found the same way
    static QString lastAudioFolder();
    void chooseColor();
    void toggleShortcut(bool hasShortcut);
    void openPlaylistDesigner();
    void editFile();
    void editPadSettings();
    void deletePad();

    SoundButton *m_pad = nullptr;
    QWidget *m_anchor = nullptr;
};
