#pragma once

#include <QFrame>

#include "app/ShowCheck.h"

class BoardSelector;
class QLabel;
class QPushButton;
class QTimer;

// The small bar above the boards that reports the show check after a project was opened: never modal,
// it closes by itself after 10 s (or with its close button); its "Missing Files..." button lists them.
// It waits until the files still being decoded are done, so that what it counts is what the show has.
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

signals:
    void checked(const ShowCheckResult &result);

private:
    void runCheck();
    void listMissingFiles();

    BoardSelector *m_boards = nullptr;
    QLabel *m_text = nullptr;
    QPushButton *m_missingButton = nullptr;
    QTimer *m_closeTimer = nullptr;
    QMetaObject::Connection m_waitForLoads;
    ShowCheckResult m_result;
};
