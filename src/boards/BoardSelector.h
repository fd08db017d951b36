#pragma once

#include <QColor>
#include <QList>
#include <QMap>
#include <QPoint>
#include <QPointer>
#include <QWidget>

#include "boards/BoardContent.h"
#include "boards/BoardLoadOrder.h"

class KVDTabWidget;
class QTimer;
class QVBoxLayout;
class SoundBoard;

// The board area of the main window: one tab per board behind a fixed "+" tab. Creates, clones,
// renames, recolours and deletes boards, keeps them in tab order, and forwards the levels of the
// board that is showing.
class BoardSelector : public QWidget
{
    Q_OBJECT
public:
    explicit BoardSelector(QWidget *parent = nullptr);
    ~BoardSelector() override;

    // By board position i (0-based); tab i + 1 shows board i. Asked while boards are still being built
    // (see replaceBoards()), these and every other function that reads or changes the boards build
    // the rest at once first.
    int boardCount() const;
    SoundBoard *boardAt(int i) const;
    QString boardName(int i) const;
    QColor boardTabColor(int i) const;
    void setBoardTabColor(int i, const QColor &color);

    KVDTabWidget *tabWidget() const;

    // The decoded starts of the pads are kept for the board shown and the boards shown before it, the
    // most recent first, as far as this many MB hold them (the shown board's always).
    static constexpr int DefaultDecodedStartBudgetMb = 256;
    void setDecodedStartBudgetMb(int mb) { m_budgetMb = mb; }

    // The main window's pad swap and tab swap locks, handed to every board and to the tab bar.
    void setPadSwapLocked(bool locked);
    void setTabSwapLocked(bool locked);

    // The project's MIDI bindings of commands that belong to no pad ("StopAll", "NextBoard",
    // "PreviousBoard"), as "channel:note" or "channel:ccN"; an empty text removes one.
    QString commandMidiBinding(const QString &command) const;
    void setCommandMidiBinding(const QString &command, const QString &binding);
    QMap<QString, QString> commandMidiBindings() const;
    void clearCommandMidiBindings();

    // While a project is read, a board added is not shown at once: its pads are made on a page that
    // cannot be seen (no show, layout or polish for each of them). The boards count as shown in the order
    // they come, as if each had been shown; when the reading ends the last one added is shown.
    void setReadingProject(bool reading);

    // Replaces every board with `contents`, in their order, and shows the last one. That one is built
    // at once; the others are built in the turns of the event loop that follow, a few milliseconds of
    // each (a large project then never holds the window for long), and at once as soon as anything
    // asks for the boards meanwhile, so that no caller ever sees part of them.
    void replaceBoards(const QList<BoardContent> &contents);
    // Whether boards of the last replaceBoards() are still to be built (asking builds nothing).
    bool isBuildingBoards() const { return !m_pending.isEmpty(); }

public slots:
    void addBoard(QString p_name = QStringLiteral("vide"));
    void closeBoard(int p_index);
    void removeBoardWithoutConfirmation(int p_index);

signals:
    // The boards of replaceBoards() are all built.
    void boardsBuilt();
    void audioLevelChanged(float leftDb, float rightDb);
    void audioPeakChanged(float leftDb, float rightDb);
    void audioClipChanged(bool leftClip, bool rightClip);

protected:
    void changeEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private slots:
    void tabMoved(int from, int to);
    void boardShown(int p_index);

private:
    void setupUi();
    void retranslateUi();
    void connectLevels(SoundBoard *board);
    void applyLoadOrder();
    void applyResidency();
    SoundBoard *insertBoard(int position, const QString &name);
    void removeBoardAt(int position);
    // Builds the boards still waiting: all of them, or the next one.
    void buildPendingBoards(bool all);
    void finishBoards() const;
    void openTabSettings(int p_index, QPoint p_position);
    void recolorBoard(int p_index);
    void cloneBoard(int p_index);
    void renameBoard(int p_index);

    struct Ui {
        QVBoxLayout *verticalLayout = nullptr;
        KVDTabWidget *tabWidget = nullptr;
    };

    Ui *ui = nullptr;
    QList<SoundBoard *> boards;
    bool m_padSwapLocked = false;
    QMap<QString, QString> m_commandMidiBindings;
    BoardLoadOrder m_loadOrder;
    BoardLoadOrder m_seen;            // boards the operator saw: shown when the event loop ran again
    QTimer *m_residencyTimer = nullptr;
    int m_budgetMb = DefaultDecodedStartBudgetMb;
    bool m_readingProject = false;
    int m_boardToShow = -1; // the tab to show when the reading ends
    QList<BoardContent> m_pending; // boards still to be built, in their order; the last is built first
    QPointer<SoundBoard> m_builtBefore; // the board the next one built goes before
};
