#include "app/AudioMenu.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>

#include <cmath>

#include "pads/LoudnessTarget.h"

AudioMenu::AudioMenu(QObject *parent)
    : QObject(parent)
{
    connect(LoudnessTarget::instance(), &LoudnessTarget::changed, this, &AudioMenu::showTarget);
}

void AudioMenu::addMenuEntries(QMenu *menu)
{
    QMenu *normalize = menu->addMenu(tr("Normalize loudness"));
    normalize->setObjectName(QStringLiteral("normalizeLoudnessMenu"));
    m_targets = new QActionGroup(normalize);
    m_targets->setExclusive(true);
    const auto add = [this, normalize](const QString &text, double lufs) {
        QAction *action = normalize->addAction(text);
        action->setCheckable(true);
        action->setData(lufs);
        m_targets->addAction(action);
        connect(action, &QAction::triggered, this, [lufs] { LoudnessTarget::instance()->setLufs(lufs); });
    };
    add(tr("Off"), qQNaN());
    for (double lufs : LoudnessTarget::choices())
        add(tr("%1 LUFS").arg(lufs), lufs);
    showTarget();
}

void AudioMenu::showTarget()
{
    if (!m_targets)
        return;
    const LoudnessTarget *target = LoudnessTarget::instance();
    for (QAction *action : m_targets->actions()) {
        const double lufs = action->data().toDouble();
        action->setChecked(target->isOn() ? lufs == target->lufs() : std::isnan(lufs));
    }
}
