/*
 * Builds the dialog and edits ports and bindings in place: ticks, Learn and Clear take effect at
 * once, and closing has nothing left to apply. The data string of the target combo says what is
 * being edited, and it is resolved to a pad or a command anew at each use. Learn switches the
 * learning of OutsideControl on; its learned() signal then brings a binding text to bind(), which
 * removes that text elsewhere, stores it for the target and releases the button.
 */
#include "control/MidiSettingsDialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "boards/BoardSelector.h"
#include "boards/SoundBoard.h"
#include "control/MidiBindings.h"
#include "control/MidiInput.h"
#include "control/OutsideControl.h"
#include "pads/SoundButton.h"

namespace {
// A target in the combo's data: a command name, or "pad:<board>:<row>:<column>" (0-based).
SoundButton *padOf(BoardSelector *boards, const QString &target)
{
    // A command name such as "StopAll" splits into one part and yields null, which the callers
    // take as "not a pad". "pad:0:2:3" yields the button in the third row and fourth column of the
    // first board.
    const QStringList parts = target.split(QLatin1Char(':'));
    if (parts.size() != 4 || parts.at(0) != QLatin1String("pad"))
        return nullptr;
    SoundBoard *board = boards->boardAt(parts.at(1).toInt());
    return board ? board->buttonAt(parts.at(2).toInt(), parts.at(3).toInt()) : nullptr;
}
} // namespace

MidiSettingsDialog::MidiSettingsDialog(OutsideControl *control, BoardSelector *boards, QWidget *parent)
    : QDialog(parent)
    , m_control(control)
    , m_boards(boards)
{
    setObjectName(QStringLiteral("MidiSettingsDialog"));
    setWindowTitle(tr("MIDI Settings"));
    auto *layout = new QVBoxLayout(this);

    auto *portsBox = new QGroupBox(tr("Input ports"), this);
    auto *portsLayout = new QVBoxLayout(portsBox);
    m_ports = new QListWidget(portsBox);
    m_ports->setObjectName(QStringLiteral("midiPorts"));
    portsLayout->addWidget(m_ports);
    auto *refresh = new QPushButton(tr("Refresh"), portsBox);
    refresh->setObjectName(QStringLiteral("midiRefresh"));
    portsLayout->addWidget(refresh, 0, Qt::AlignLeft);
    layout->addWidget(portsBox);

    auto *bindingsBox = new QGroupBox(tr("Bindings of this project"), this);
    auto *form = new QFormLayout(bindingsBox);
    m_target = new QComboBox(bindingsBox);
    m_target->setObjectName(QStringLiteral("midiTarget"));
    form->addRow(tr("Command or pad:"), m_target);
    auto *row = new QHBoxLayout;
    m_binding = new QLabel(bindingsBox);
    m_binding->setObjectName(QStringLiteral("midiBinding"));
    row->addWidget(m_binding, 1);
    m_learn = new QPushButton(tr("Learn"), bindingsBox);
    m_learn->setObjectName(QStringLiteral("midiLearn"));
    m_learn->setCheckable(true);
    row->addWidget(m_learn);
    auto *clear = new QPushButton(tr("Clear"), bindingsBox);
    clear->setObjectName(QStringLiteral("midiClear"));
    row->addWidget(clear);
    form->addRow(tr("Bound to:"), row);
    layout->addWidget(bindingsBox);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    // Close has the reject role in a button box, so rejected() is the signal to connect.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    connect(refresh, &QPushButton::clicked, this, &MidiSettingsDialog::fillPorts);
    // Hands over the whole ticked set, not just the item that changed. The names come from
    // UserRole because the visible text may end in "(not connected)".
    connect(m_ports, &QListWidget::itemChanged, this, [this] {
        QStringList wanted;
        for (int i = 0; i < m_ports->count(); ++i) {
            if (m_ports->item(i)->checkState() == Qt::Checked)
                wanted << m_ports->item(i)->data(Qt::UserRole).toString();
        }
        m_control->setMidiPorts(wanted);
    });
    // A new target ends a pending Learn, so that the next key is not bound to something the
    // operator has only just selected. setChecked(false) emits toggled() only if the button was
    // down, hence the direct call to setLearning().
    connect(m_target, &QComboBox::currentIndexChanged, this, [this] {
        m_learn->setChecked(false);
        m_control->setLearning(false);
        showBinding();
    });
    connect(m_learn, &QPushButton::toggled, this, [this](bool on) {
        m_control->setLearning(on);
        showBinding();
    });
    connect(clear, &QPushButton::clicked, this, [this] {
        // Learn has to be up before showBinding() runs, or the label would keep showing the prompt
        // instead of the cleared binding.
        m_learn->setChecked(false);
        setBindingOfTarget(QString());
        showBinding();
    });
    connect(m_control, &OutsideControl::learned, this, &MidiSettingsDialog::bind);

    // The widgets and connections must exist by now: the first target added becomes the current
    // one, and that runs the handler above, which uses m_learn and m_binding. The targets are
    // listed once, here, while Refresh repeats the port list alone.
    fillPorts();
    fillTargets();
    showBinding();
}

void MidiSettingsDialog::fillPorts()
{
    // Filling in the items emits itemChanged. Unblocked, the handler would pass a half-built list
    // to setMidiPorts() and lose wanted ports.
    const QSignalBlocker blocker(m_ports);
    m_ports->clear();
    const QStringList wanted = m_control->midiInput()->wantedPorts();
    const QStringList open = m_control->midiInput()->openPorts();
    QStringList names = m_control->midiInput()->availablePorts();
    // A wanted port that is absent now still gets a row, and a ticked one. Without it, the next
    // tick on another port would collect a set that lacks this port and so forget it.
    for (const QString &name : wanted) {
        if (!names.contains(name))
            names << name;
    }
    for (const QString &name : std::as_const(names)) {
        QString text = name;
        if (wanted.contains(name) && !open.contains(name))
            text += tr(" (not connected)");
        auto *item = new QListWidgetItem(text, m_ports);
        item->setData(Qt::UserRole, name);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(wanted.contains(name) ? Qt::Checked : Qt::Unchecked);
    }
}

void MidiSettingsDialog::fillTargets()
{
    m_target->addItem(tr("Stop All"), MidiBindings::stopAll());
    m_target->addItem(tr("Next board"), MidiBindings::nextBoard());
    m_target->addItem(tr("Previous board"), MidiBindings::previousBoard());
    for (int b = 0; b < m_boards->boardCount(); ++b) {
        SoundBoard *board = m_boards->boardAt(b);
        // The null test sits in the loop condition, so a missing board simply adds no rows.
        for (int r = 0; board && r < board->rowCount(); ++r) {
            for (int c = 0; c < board->columnCount(); ++c) {
                SoundButton *pad = board->buttonAt(r, c);
                if (!pad)
                    continue;
                const QString file = pad->filePath().isEmpty() ? tr("empty") : QFileInfo(pad->filePath()).completeBaseName();
                // The text counts rows and columns from 1, the data from 0: "row 3, column 1" on
                // the first board is stored as "pad:0:2:0", the form padOf() reads.
                m_target->addItem(tr("%1 - row %2, column %3 - %4").arg(m_boards->boardName(b)).arg(r + 1).arg(c + 1).arg(file),
                                  QStringLiteral("pad:%1:%2:%3").arg(b).arg(r).arg(c));
            }
        }
    }
}

QString MidiSettingsDialog::bindingOfTarget() const
{
    const QString target = m_target->currentData().toString();
    if (SoundButton *pad = padOf(m_boards, target))
        return pad->midiBinding();
    return m_boards->commandMidiBinding(target);
}

// A pad keeps its own binding, while a command's is kept by the board selector under the command
// name. An empty text removes the binding; Clear and bind() both rely on that.
void MidiSettingsDialog::setBindingOfTarget(const QString &binding)
{
    const QString target = m_target->currentData().toString();
    if (SoundButton *pad = padOf(m_boards, target))
        pad->setMidiBinding(binding);
    else if (!target.isEmpty())
        m_boards->setCommandMidiBinding(target, binding);
}

void MidiSettingsDialog::showBinding()
{
    if (m_learn->isChecked()) {
        m_binding->setText(tr("Press a key or pad on the controller..."));
        return;
    }
    const std::optional<MidiBindings::Trigger> trigger = MidiBindings::parse(bindingOfTarget());
    if (!trigger)
        m_binding->setText(tr("nothing"));
    else if (trigger->controlChange)
        m_binding->setText(tr("channel %1, controller %2").arg(trigger->channel).arg(trigger->number));
    else
        m_binding->setText(tr("channel %1, note %2").arg(trigger->channel).arg(trigger->number));
}

void MidiSettingsDialog::bind(const QString &binding)
{
    // One press does one thing: the commands and the pads of the same board let go of it.
    const QString target = m_target->currentData().toString();
    SoundButton *targetPad = padOf(m_boards, target);
    // Bindings are compared as plain strings, so both sides must be in the same written form.
    // Commands let go whatever the target is.
    for (const QString &command : MidiBindings::commands()) {
        if (m_boards->commandMidiBinding(command) == binding)
            m_boards->setCommandMidiBinding(command, QString());
    }
    for (int b = 0; b < m_boards->boardCount(); ++b) {
        SoundBoard *board = m_boards->boardAt(b);
        // A pad target clears its own board alone, so pads on different boards may share a note.
        // Binding "1:60" to a pad of the first board leaves "1:60" on the second; binding it to
        // Stop All removes it from both.
        const bool sameBoard = targetPad ? targetPad->board() == board : true;
        for (int r = 0; board && sameBoard && r < board->rowCount(); ++r) {
            for (int c = 0; c < board->columnCount(); ++c) {
                SoundButton *pad = board->buttonAt(r, c);
                if (pad && pad->midiBinding() == binding)
                    pad->setMidiBinding(QString());
            }
        }
    }
    // Stored after the clearing, because the loops also empty the target itself if it already had
    // this binding.
    setBindingOfTarget(binding);
    // With its signals blocked, releasing the button does not run the toggled() handler, so the
    // label is refreshed by the explicit call below.
    const QSignalBlocker blocker(m_learn);
    m_learn->setChecked(false);
    showBinding();
}
