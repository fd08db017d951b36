#pragma once

#include <QFrame>
#include <QPointer>

#include "app/ShowCheck.h"

class BoardSelector;
class QLabel;
class QTabBar;
class QTabWidget;
class QPushButton;
class QTimer;

// The small bar above the boards that reports the show check after a project was opened: never modal,
// it closes by itself after 10 s (or with its close button); its "Missing Files..." button lists them.
// It waits until the files still being decoded are done, so that what it counts is what the show has.
// It lies over the free end of the boards' tab row and takes no room of its own: neither its coming nor
// its going moves (or resizes) anything on the boards. Its text is cut short with an ellipsis where
// the row has no room for it; the whole line is its tool tip (and in the event log).
// While no tab widget is given, it is laid out as its parent places it.
class ShowCheckBar : public QFrame
{
    Q_OBJECT
public:
    static constexpr int ShownMs = 10000;

    ShowCheckBar(BoardSelector *boards, QWidget *parent = nullptr);

    // Checks the show once the engine has no load left (at once when it has none), logs one line and
    // shows the bar.
    void checkWhenLoaded();
    ShowCheckResult lastResult() const;
    // The tab row it lies over (the bar is a child of one of the tab widget's ancestors).
    void placeOver(QTabWidget *boards);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

signals:
    void checked(const ShowCheckResult &result);

private:
    void runCheck();
    void listMissingFiles();
    void place();
    void applyText();

    BoardSelector *m_boards = nullptr;
    QLabel *m_text = nullptr;
    QPushButton *m_missingButton = nullptr;
    QTimer *m_closeTimer = nullptr;
    QMetaObject::Connection m_waitForLoads;
    ShowCheckResult m_result;
    QPointer<QTabWidget> m_tabs;
    QPointer<QTabBar> m_tabBar;
    // The same two as the objects the filter sees, taken while they were whole: the filter tells them
    // apart by address alone, since it also sees the events of their destruction, when neither may
    // be used as what it was (not even through a QPointer, which casts).
    const QObject *m_tabsObject = nullptr;
    const QObject *m_tabBarObject = nullptr;
    QString m_fullText;
};
