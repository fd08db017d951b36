/*
 * Counts paint events as they reach the filter, before the watched object handles them.
 */
#include "PaintCounter.h"

#include <QEvent>

namespace kvdtest {

bool PaintCounter::eventFilter(QObject *, QEvent *event)
{
    if (event->type() == QEvent::Paint)
        ++paints;
    return false;
}

} // namespace kvdtest
