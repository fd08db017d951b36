#pragma once

#include <QDialog>
#include <QList>
#include <QString>
#include <QTime>

#include "app/Countdown.h"

class QComboBox;
class QHBoxLayout;
class QLabel;
class QListWidget;
class QTimeEdit;
class QToolButton;
class QVBoxLayout;

// Edits the countdown's target times: up to 15 numbered rows, each a time of day and, if chosen, the pad
// that starts at that time.
class TimerDialog : public QDialog
{
    Q_OBJECT
public:
    static constexpr int MaxRows = 15;

    explicit TimerDialog(QWidget *parent = nullptr);
    ~TimerDialog() override;

    // A pad that a row can name, as the pad column offers it.
    struct PadChoice {
        QString label;
        CountdownPad pad;
    };
    // The pads offered; set before the rows are filled. A row's pad that is not among them is kept
    // and shown by its cell.
    void setPadChoices(const QList<PadChoice> &choices);

    // Replaces every row with one row per time, in order, with the pad at the same position if any.
    void setTargetTimes(const QList<QTime> &times, const QList<CountdownPad> &pads = {});
    // The rows' times and pads (an unset pad for "No pad"), first row first.
    QList<QTime> targetTimes() const;
    QList<CountdownPad> targetPads() const;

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
    void choosePad(QComboBox *box, const CountdownPad &pad);

    QList<QTimeEdit *> m_timeEdits;
    QList<QComboBox *> m_padBoxes;
    QList<PadChoice> m_padChoices;
};
