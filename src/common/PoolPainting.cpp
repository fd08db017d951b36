/*
 * Moves one painting job to the global pool and blocks until it ends, or runs it in place.
 */
#include "common/PoolPainting.h"

#include <QSemaphore>
#include <QThread>
#include <QThreadPool>

void paintInOnePoolTask(const std::function<void()> &paint)
{
    QThreadPool *pool = QThreadPool::globalInstance();
    if (pool->contains(QThread::currentThread())) {
        paint();
        return;
    }
    QSemaphore done;
    const bool started = pool->tryStart([&paint, &done] {
        paint();
        done.release();
    });
    if (!started) {
        paint();
        return;
    }
    // The task holds `paint` and `done` by reference, so this wait must outlast its use of them.
    done.acquire();
}
