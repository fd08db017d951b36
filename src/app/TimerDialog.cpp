/*
 * Keeps every row in three parallel sequences: the list widget's items, m_timeEdits and
 * m_padBoxes, where one index means the same row. Rows come and go only at the end, which keeps
 * the three in step and the numbering without gaps. A caller offers the pads with setPadChoices,
 * fills the rows with setTargetTimes and, once the dialog is accepted, reads targetTimes and
 * targetPads, whose results match position by position.
 */
#include "app/TimerDialog.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QTimeEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/Countdown.h"

TimerDialog::TimerDialog(QWidget *parent)
    : QDialog(parent)
    , ui(new Ui)
{
    setupUi();
    connect(ui->addTimerButton, &QToolButton::clicked, this, &TimerDialog::addTimer);
    connect(ui->removeTimerButton, &QToolButton::clicked, this, &TimerDialog::removeTimer);
    connect(ui->validateTimerButton, &QToolButton::clicked, this, &TimerDialog::validateTimer);
    // The dialog starts with one row. No pad choices are set yet, so this row offers "No pad"
    // alone until setTargetTimes replaces it.
    addTimer();
}

TimerDialog::~TimerDialog()
{
    // Frees only the struct of pointers; the widgets it points to are children of the dialog and
    // go with it.
    delete ui;
}

void TimerDialog::setupUi()
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("TimerDialog"));
    resize(560, 320);
    ui->verticalLayout = new QVBoxLayout(this);
    ui->verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    ui->windowTitleLabel = new QLabel(this);
    ui->windowTitleLabel->setObjectName(QStringLiteral("windowTitleLabel"));
    ui->windowTitleLabel->setAlignment(Qt::AlignCenter);
    ui->verticalLayout->addWidget(ui->windowTitleLabel);

    ui->buttonLayout = new QHBoxLayout();
    ui->buttonLayout->setObjectName(QStringLiteral("buttonLayout"));
    ui->addTimerButton = new QToolButton(this);
    ui->addTimerButton->setObjectName(QStringLiteral("addTimerButton"));
    ui->buttonLayout->addWidget(ui->addTimerButton);
    ui->removeTimerButton = new QToolButton(this);
    ui->removeTimerButton->setObjectName(QStringLiteral("removeTimerButton"));
    ui->buttonLayout->addWidget(ui->removeTimerButton);
    ui->validateTimerButton = new QToolButton(this);
    ui->validateTimerButton->setObjectName(QStringLiteral("validateTimerButton"));
    ui->buttonLayout->addWidget(ui->validateTimerButton);
    ui->verticalLayout->addLayout(ui->buttonLayout);

    ui->timerListWidget = new QListWidget(this);
    ui->timerListWidget->setObjectName(QStringLiteral("timerListWidget"));
    ui->verticalLayout->addWidget(ui->timerListWidget);
    retranslateUi();
}

void TimerDialog::retranslateUi()
{
    setWindowTitle(tr("Set Target times for countdown"));
    ui->windowTitleLabel->setText(tr("Set target times for countdown"));
    ui->addTimerButton->setText(tr("+"));
    ui->removeTimerButton->setText(tr("-"));
    ui->validateTimerButton->setText(tr("Validate"));
}

void TimerDialog::addTimer()
{
    if (m_timeEdits.size() >= MaxRows)
        return;
    // Numbers count from 1: with two rows present, the new one is "TIMER 3".
    const int number = int(m_timeEdits.size()) + 1;

    auto *row = new QWidget();
    row->setObjectName(QStringLiteral("timerRow"));
    auto *layout = new QHBoxLayout(row);
    layout->setObjectName(QStringLiteral("timerRowLayout"));
    auto *label = new QLabel(tr("TIMER %1").arg(number), row);
    label->setObjectName(QStringLiteral("timerRowLabel"));
    layout->addWidget(label);
    auto *edit = new QTimeEdit(row);
    edit->setObjectName(QStringLiteral("timerRowTimeEdit"));
    edit->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    edit->setTime(newTargetTime(QTime::currentTime()));
    layout->addWidget(edit);
    auto *padBox = new QComboBox(row);
    padBox->setObjectName(QStringLiteral("timerRowPad"));
    padBox->setToolTip(tr("The pad that starts at this time"));
    // The entry at index 0 carries no data. choosePad selects it by that index, and targetPads
    // reads its missing data as an unset pad.
    padBox->addItem(tr("No pad"));
    // Each pad is stored as board, row, column; choosePad and targetPads rely on this order.
    for (const PadChoice &choice : qAsConst(m_padChoices))
        padBox->addItem(choice.label, QVariant::fromValue(QList<int>{choice.pad.board, choice.pad.row, choice.pad.column}));
    padBox->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    layout->addWidget(padBox, 1);

    auto *item = new QListWidgetItem(ui->timerListWidget);
    // A list item does not take its height from its widget, so the row's hint is copied, and only
    // now that the layout holds all its widgets.
    item->setSizeHint(row->sizeHint());
    ui->timerListWidget->setItemWidget(item, row);
    m_timeEdits.append(edit);
    m_padBoxes.append(padBox);
}

void TimerDialog::removeTimer()
{
    const int count = ui->timerListWidget->count();
    if (count == 0)
        return;
    // The row widget is looked up while its item is still in the list, since the item no longer
    // leads to it once taken out. takeItem gives up ownership, hence the delete.
    QListWidgetItem *item = ui->timerListWidget->item(count - 1);
    QWidget *row = ui->timerListWidget->itemWidget(item);
    delete ui->timerListWidget->takeItem(count - 1);
    delete row;
    if (!m_timeEdits.isEmpty())
        m_timeEdits.removeLast();
    if (!m_padBoxes.isEmpty())
        m_padBoxes.removeLast();
}

void TimerDialog::setPadChoices(const QList<PadChoice> &choices)
{
    // Only rows added from now on offer these pads; existing rows keep the entries they were built
    // with.
    m_padChoices = choices;
}

void TimerDialog::choosePad(QComboBox *box, const CountdownPad &pad)
{
    if (!pad.isSet()) {
        box->setCurrentIndex(0);
        return;
    }
    // Same shape as the data addTimer stores, so that findData can match it. Cells count from 0
    // and the fallback label from 1: the cell {0, 1, 2} reads "Board 1, 2-3".
    const QVariant key = QVariant::fromValue(QList<int>{pad.board, pad.row, pad.column});
    int index = box->findData(key);
    if (index < 0) {
        // A pad no longer offered (its file went, its board moved): kept as it was, by its cell.
        box->addItem(tr("Board %1, %2-%3").arg(pad.board + 1).arg(pad.row + 1).arg(pad.column + 1), key);
        index = box->count() - 1;
    }
    box->setCurrentIndex(index);
}

void TimerDialog::validateTimer()
{
    // Closes the dialog with the Accepted result and leaves the rows as they are for the caller to
    // read.
    accept();
}

void TimerDialog::setTargetTimes(const QList<QTime> &times, const QList<CountdownPad> &pads)
{
    while (ui->timerListWidget->count() > 0)
        removeTimer();
    for (const QTime &time : times) {
        // Doubles as the new row's index and its position in pads. addTimer reports nothing, so an
        // unchanged size is the sign that it refused: of 16 times, the last is dropped.
        const int before = int(m_timeEdits.size());
        addTimer();
        if (m_timeEdits.size() == before)
            break; // the dialog is full
        m_timeEdits.last()->setTime(time);
        // value() yields a default pad when pads is shorter than times, so the remaining rows get
        // "No pad".
        choosePad(m_padBoxes.last(), pads.value(before));
    }
}

QList<CountdownPad> TimerDialog::targetPads() const
{
    QList<CountdownPad> pads;
    for (const QComboBox *box : m_padBoxes) {
        const QList<int> cell = box->currentData().value<QList<int>>();
        // Three numbers make a pad; "No pad" has no data and gives an empty list. One entry is
        // appended either way, so positions still match targetTimes.
        pads.append(cell.size() == 3 ? CountdownPad{cell.at(0), cell.at(1), cell.at(2)} : CountdownPad());
    }
    return pads;
}

QList<QTime> TimerDialog::targetTimes() const
{
    QList<QTime> times;
    times.reserve(m_timeEdits.size());
    for (const QTimeEdit *edit : m_timeEdits)
        times.append(edit->time());
    return times;
}
