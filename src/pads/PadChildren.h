#pragma once

#include <QFont>
#include <QList>
#include <QRect>
#include <QString>

#include "pads/PadInfoLine.h"

class PadTextButton;
class QGridLayout;
class QLabel;
class QToolButton;
class QWidget;
class SoundButton;

// A pad's children: the button over the whole pad that carries its file's name, the settings gear,
// the shortcut and playlist labels, the info line and the loop button. They are made only when the
// pad is about to be shown, or when something needs one (see SoundButton::ensureChildren()): the pads
// of a board that is never shown cost no widgets but their own. Until they exist this keeps what
// they would show (the button's state, whether the info line is shown and has times), and they show
// it from the start.
//
// Each apply* function sets a child from what the pad holds now; before the children exist it does
// nothing, since make() sets them all.
class PadChildren
{
public:
    explicit PadChildren(SoundButton *pad);

    bool isMade() const { return m_button != nullptr; }
    // Makes the children, hidden where they have nothing to show; apply() and place() follow.
    void make();
    QList<QWidget *> widgets() const; // every child, for those that draw or watch them
    PadTextButton *button() const { return m_button; }
    QToolButton *settingsButton() const { return m_settingsButton; }

    void apply(); // the children show what the pad holds
    void place(); // for the pad's size

    bool isChecked() const;
    void setChecked(bool checked);
    void setEnabled(bool enabled); // with the text for the pad's file
    void setInfoShown(bool shown);

    // The info line, laid out for the pad's times and room (once the children are made).
    void updateInfoLabel();
    QString infoText() const; // as shown, or as it will be shown
    void updatePlaylistLabel();
    void applySettingsIcon();
    void applyTextColors(); // with the loop icon tint and the shortcut label
    void applyLoopButtonRule();
    void applyLoopIconTint();
    void applyShortcutLabel();

private:
    QString buttonText() const;
    QRect settingsButtonRect() const;
    int infoLineWidth() const;
    void placeInfoLabel(int lines);

    SoundButton *m_pad = nullptr;
    QGridLayout *m_layout = nullptr;
    PadTextButton *m_button = nullptr; // null until make()
    QToolButton *m_settingsButton = nullptr;
    QToolButton *m_loopButton = nullptr;
    QLabel *m_infoLabel = nullptr;
    QLabel *m_shortcutLabel = nullptr;
    QLabel *m_playlistLabel = nullptr;
    bool m_checked = false;      // the button's state while there is no button
    bool m_infoShown = false;    // whether the info line is shown
    bool m_infoTimesSet = false; // times were given to the info line before it was made
    // The info line as last laid out, and for what.
    PadInfoLayout m_infoLayout;
    PadInfoTimes m_infoLayoutTimes;
    QFont m_infoLayoutFont;
    int m_infoLayoutWidth = -1;
    bool m_infoLayoutValid = false;
};
