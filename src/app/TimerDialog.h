#pragma once

#include <QDialog>
#include <QList>
#include <QTime>

class QHBoxLayout;
class QLabel;
class QListWidget;
class QTimeEdit;
class QToolButton;
class QVBoxLayout;

// Edits the countdown's target times: up to 15 numbered rows, each a time of day.
class TimerDialog : public QDialog
{
    Q_OBJECT
public:
    static constexpr int MaxRows = 15;

    explicit TimerDialog(QWidget *parent = nullptr);
    ~TimerDialog() override;

    // Replaces every row with one row per time, in order.
    void setTargetTimes(const QList<QTime> &times);
    // The rows' times, first row first.
    QList<QTime> targetTimes() const;

public slots:
    void addTimer();
    void removeTimer();
    void validateTimer();

private:
    struct Ui {
        QVBoxLayout *verticalLayout = nullptr;
        QLabel *windowTitleLabel = nullptr;
        QHBoxLayout *buttonLayout = nullptr;
        QToolButton *addTimerButton = nullptr;
        QToolButton *removeTimerButton = nullptr;
        QToolButton *validateTimerButton = nullptr;
        QListWidget *timerListWidget = nullptr;
    };

    void setupUi();
    void retranslateUi();

    Ui *ui = nullptr;
    QList<QTimeEdit *> m_timeEdits;
};
