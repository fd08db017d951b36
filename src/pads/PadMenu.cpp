/*
 * Builds a popup menu from the pad's current state, waits for a choice and hands it to one
 * handler, which asks for what it needs and then changes the pad through its setters. exec() is
 * the only way in; a pad without a file path branches off to a shorter menu. The handlers share
 * the pad pointer and, for file dialogs, a last-used folder kept in QSettings. Cancelling a file,
 * colour or settings dialog leaves the pad as it was. Relinking a missing file is the one action
 * that reaches beyond this pad, to others in the same board area.
 */
#include "pads/PadMenu.h"

#include <QAction>
#include <QDialog>
#include <QFileInfo>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QVBoxLayout>
#include <QMessageBox>
#include <QProcess>
#include <QWidget>

#include <QSettings>

#include "boards/BoardSelector.h"
#include "boards/SoundBoard.h"
#include "common/Logging.h"
#include "common/MenuStyle.h"
#include "common/Prompts.h"
#include "editor/AudioEditorPath.h"
#include "log/EventLog.h"
#include "pads/BoardFill.h"
#include "pads/MissingFiles.h"
#include "pads/PadSettingsDialog.h"
#include "pads/ShortcutDialog.h"
#include "pads/SoundButton.h"
#include "playlists/PlaylistDesigner.h"

// Both pointers are borrowed: nothing here deletes them, and they must stay valid until exec()
// returns, since the handlers use the pad after the menu has closed.
PadMenu::PadMenu(SoundButton *pad, QWidget *anchor)
    : m_pad(pad)
    , m_anchor(anchor)
{
}

void PadMenu::exec()
{
    qCDebug(lcPads) << ">>> openSettingsMenu ENTER" << "this =" << m_pad << "button =" << m_anchor
                    << "hasMedia =" << m_pad->hasMedia() << "path =" << m_pad->filePath()
                    << "underMouse =" << m_anchor->underMouse();

    QMenu menu(m_pad);
    applyMenuStyle(&menu);
    // The path decides here, not hasMedia(): a pad whose file is missing still has a path and gets
    // the full menu with the locate entry.
    if (m_pad->filePath().isEmpty()) {
        execForEmptyPad(menu);
        return;
    }
    // A pad whose file is missing is pointed to its new place first of all.
    QAction *locateAction = nullptr;
    if (!m_pad->hasMedia()) {
        locateAction = menu.addAction(tr("Locate File..."));
        menu.addSeparator();
    }
    QAction *colorAction = menu.addAction(QIcon(QStringLiteral(":/icon/color-picker")), tr("Color"));
    // Read once before the menu opens and passed on to toggleShortcut(), so the action carried out
    // is the one whose label was shown.
    const bool hasShortcut = m_pad->shortcutKey() != Qt::Key_unknown;
    QAction *shortcutAction = menu.addAction(QIcon(QStringLiteral(":/icon/shortcut")),
                                             hasShortcut ? tr("Remove shortcut") : tr("Assign shortcut"));
    menu.addSeparator();
    QAction *playlistAction = menu.addAction(QIcon(QStringLiteral(":/icon/playlist-add")), tr("Playlist designer"));
    menu.addSeparator();
    QAction *editAction = menu.addAction(QIcon(QStringLiteral(":/icon/edit-audio")), tr("Edit file"));
    QAction *loopAction = menu.addAction(QIcon(QStringLiteral(":/icon/loop")),
                                         m_pad->isLooping() ? tr("Unloop") : tr("Loop"));
    QAction *padSettingsAction = menu.addAction(QIcon(QStringLiteral(":/icon/settings")), tr("Pad Settings..."));
    // Pre-listen needs a device of its own: without one the entry is there but disabled.
    QAction *prelistenAction = menu.addAction(QIcon(QStringLiteral(":/icon/prelisten")),
                                              m_pad->isPrelistening() ? tr("Stop Pre-listen") : tr("Pre-listen"));
    // A running pre-listen keeps the entry enabled even if canPrelisten() is false, so that it can
    // still be stopped.
    prelistenAction->setEnabled(m_pad->isPrelistening() || m_pad->canPrelisten());
    menu.addSeparator();
    QAction *deleteAction = menu.addAction(QIcon(QStringLiteral(":/icon/delete")), tr("Delete"));
    menu.addSeparator();
    QAction *closeAction = menu.addAction(tr("Close"));
    QObject::connect(closeAction, &QAction::triggered, &menu, &QMenu::close);

    QAction *chosen = Prompts::exec(&menu, m_anchor->mapToGlobal(QPoint(0, m_anchor->height())));
    // This return also protects the comparisons below: locateAction stays null for a pad with
    // media, and a null choice would match it and start locateFile().
    if (!chosen)
        return;
    qCDebug(lcPads) << ">>> SETTINGS ACTION:" << chosen->text();

    // "Close" has no branch here; choosing it falls through and changes nothing.
    if (chosen == locateAction)
        locateFile();
    else if (chosen == colorAction)
        chooseColor();
    else if (chosen == shortcutAction)
        toggleShortcut(hasShortcut);
    else if (chosen == playlistAction)
        openPlaylistDesigner();
    else if (chosen == editAction)
        editFile();
    else if (chosen == loopAction)
        m_pad->setLoop(!m_pad->isLooping());
    else if (chosen == padSettingsAction)
        editPadSettings();
    else if (chosen == prelistenAction)
        m_pad->isPrelistening() ? m_pad->stopPrelisten() : m_pad->prelisten();
    else if (chosen == deleteAction)
        deletePad();
}

void PadMenu::execForEmptyPad(QMenu &menu)
{
    QAction *openAction = menu.addAction(tr("Open File..."));
    QAction *colorAction = menu.addAction(QIcon(QStringLiteral(":/icon/color-picker")), tr("Color"));
    menu.addSeparator();
    QAction *closeAction = menu.addAction(tr("Close"));
    QObject::connect(closeAction, &QAction::triggered, &menu, &QMenu::close);
    QAction *chosen = Prompts::exec(&menu, m_anchor->mapToGlobal(QPoint(0, m_anchor->height())));
    // No null check is needed: both actions exist, so a dismissed menu matches neither.
    if (chosen == openAction)
        openFile();
    else if (chosen == colorAction)
        chooseColor();
}

// Shared by openFile() and locateFile(), which both store the folder of the file picked. Before
// the first pick the result is an empty string.
QString PadMenu::lastAudioFolder()
{
    return QSettings().value(QStringLiteral("Pads/LastAudioFolder")).toString();
}

void PadMenu::openFile()
{
    const QString path = Prompts::getOpenFileName(m_pad, tr("Open File"), lastAudioFolder(), audioFileDialogFilter());
    if (path.isEmpty())
        return;
    // Stored only after a file was picked, so a cancelled dialog keeps the earlier folder.
    QSettings().setValue(QStringLiteral("Pads/LastAudioFolder"), QFileInfo(path).absolutePath());
    m_pad->setSource(path);
}

void PadMenu::locateFile()
{
    // Kept as a copy, because the pad's own path changes during the relinking below while the old
    // one is still needed for comparing, searching and logging.
    const QString oldPath = m_pad->filePath();
    // The dialog opens where the file was, or as near to it as still exists.
    QString folder = QFileInfo(oldPath).absolutePath();
    // Climbs one folder at a time: for "/shows/a/b/x.wav" with "a" and "b" gone, it stops at
    // "/shows" if that exists.
    while (!folder.isEmpty() && !QFileInfo(folder).isDir() && folder != QLatin1String("/"))
        folder = QFileInfo(folder).absolutePath();
    if (!QFileInfo(folder).isDir())
        folder = lastAudioFolder();
    const QString newPath = Prompts::getOpenFileName(m_pad, tr("Locate File: %1").arg(QFileInfo(oldPath).fileName()),
                                                     folder, audioFileDialogFilter());
    if (newPath.isEmpty())
        return;
    QSettings().setValue(QStringLiteral("Pads/LastAudioFolder"), QFileInfo(newPath).absolutePath());
    BoardSelector *area = boardAreaOf(m_pad);
    // Without a board area there is nothing to search, so the list holds just this pad.
    const QList<SoundButton *> missing = area ? missingFilePads(area) : QList<SoundButton *>{m_pad};
    for (SoundButton *pad : missing) {
        // Several pads may use the same missing file; those with the identical path are relinked
        // together, without asking.
        if (pad->filePath() == oldPath)
            pad->setSource(newPath);
    }
    logInfo(QStringLiteral("Missing file relinked \"%1\" -> \"%2\"").arg(oldPath, newPath));
    if (!area)
        return;

    // The others, if they moved the same way: all in one step, once the operator agrees.
    const QHash<QString, QString> found = findMovedFiles(oldPath, newPath, missingFilePaths(area));
    if (found.isEmpty())
        return;
    const auto answer = Prompts::question(
        m_pad, tr("Locate File"),
        tr("%1 more missing file(s) of this show were found under\n%2\n\nRelink them all?")
            .arg(found.size())
            .arg(QFileInfo(newPath).absolutePath()),
        QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
    if (answer != QMessageBox::Yes)
        return;
    // The pads are listed again and looked up by their present path; one that is not in the map
    // yields an empty string and is left alone.
    for (SoundButton *pad : missingFilePads(area)) {
        const QString to = found.value(pad->filePath());
        if (!to.isEmpty())
            pad->setSource(to);
    }
    logInfo(QStringLiteral("Missing files relinked under \"%1\": %2")
                .arg(QFileInfo(newPath).absolutePath())
                .arg(found.size()));
}

void PadMenu::editPadSettings()
{
    // The dialog is given the pad's present values and edits are written back only on acceptance,
    // as one set.
    PadSettingsDialog dialog(m_pad->filePath(), m_pad->fileDurationMs(), m_pad->waveform(), m_pad->padSettings(),
                             m_pad);
    const QString loudness = m_pad->loudnessText();
    // The label has the dialog as its parent and goes with it, so it needs no delete.
    auto *loudnessLabel = new QLabel(loudness.isEmpty() ? tr("Loudness: not measured yet") : loudness, &dialog);
    loudnessLabel->setObjectName(QStringLiteral("loudnessLabel"));
    dialog.analysisLayout()->addWidget(loudnessLabel);
    if (Prompts::exec(&dialog) == QDialog::Accepted)
        m_pad->setPadSettings(dialog.settings());
}

void PadMenu::chooseColor()
{
    const QColor picked = Prompts::getColor(m_pad->color(), m_pad, tr("Select pad color"));
    // An invalid colour stands for no choice and must not reach the pad.
    if (picked.isValid())
        m_pad->setColor(picked);
}

void PadMenu::toggleShortcut(bool hasShortcut)
{
    // Removing takes effect at once without a dialog; Qt::Key_unknown is the value that means no
    // shortcut, here and in exec().
    if (hasShortcut) {
        m_pad->setShortcutKey(Qt::Key_unknown);
        return;
    }
    ShortcutDialog dialog(m_pad);
    // Accepting the dialog without having set a key leaves the pad unchanged.
    if (Prompts::exec(&dialog) == QDialog::Accepted && dialog.key() != Qt::Key_unknown)
        m_pad->setShortcutKey(dialog.key());
}

void PadMenu::openPlaylistDesigner()
{
    SoundBoard *board = m_pad->board();
    // The designer is refused while the board runs a playlist, and the user is told why.
    if (board && board->isPlaylistRunning()) {
        Prompts::information(m_pad, tr("Playlist"),
                             tr("Playlist settings are not available while a playlist is playing."),
                             QMessageBox::Ok);
        return;
    }
    PlaylistDesigner designer(board, m_pad);
    // Acceptance is only logged: this function reads nothing back from the designer.
    if (Prompts::exec(&designer) == QDialog::Accepted)
        qCDebug(lcPads) << "Playlist confirmed";
}

void PadMenu::editFile()
{
    const QString editor = loadAudioEditorPath();
    if (editor.isEmpty()) {
        Prompts::warning(m_pad, tr("Audio Editor"), tr("No editor configured"), QMessageBox::Ok);
        return;
    }
    // The file is the editor's one argument, handed over without a shell; in its absolute form it
    // cannot be taken for an option.
    const QString path = m_pad->filePath();
    // Started detached, so the call does not wait for the editor, and the editor can outlive this
    // program.
    if (!path.isEmpty())
        QProcess::startDetached(editor, {QFileInfo(path).absoluteFilePath()}, QString());
}

void PadMenu::deletePad()
{
    qCDebug(lcPads) << ">>> DELETE PAD ACTION DETECTED";
    // A playing pad is refused before the question is put, so the user is not asked to confirm
    // something that would then be turned down.
    if (m_pad->isPlaying()) {
        Prompts::warning(m_pad, tr("Cannot delete pad"),
                         tr("Pad is currently playing.\nPlease stop playback before deleting."), QMessageBox::Ok);
        return;
    }
    if (Prompts::question(m_pad, tr("Delete pad"), tr("Do you really want to delete this pad?"),
                          QMessageBox::Yes | QMessageBox::No)
        != QMessageBox::Yes)
        return;
    // Deleting means emptying: the pad object itself is not destroyed here, so m_pad still points
    // to it afterwards.
    m_pad->clear();
}
