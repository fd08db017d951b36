/*
 * Keeps a yes-or-no setting in a process-wide cache, filled from QSettings on first use.
 */
#include "pads/LoadingStartRule.h"

#include <QSettings>

namespace {
const char *const settingsKey = "Pads/RefuseWhileLoading";
int known = -1; // not read yet
} // namespace

bool LoadingStartRule::refuses()
{
    if (known < 0)
        known = QSettings().value(QLatin1String(settingsKey), false).toBool() ? 1 : 0;
    return known == 1;
}

void LoadingStartRule::setRefuses(bool refuse)
{
    // The cache is updated too, or refuses() would keep giving the old answer.
    known = refuse ? 1 : 0;
    QSettings().setValue(QLatin1String(settingsKey), refuse);
}
