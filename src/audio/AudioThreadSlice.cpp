#include "audio/AudioThreadSlice.h"

#if defined(Q_OS_LINUX)
#include <cerrno>

#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// The kernel's struct sched_attr as first published (its header clashes with <sched.h>).
struct SchedAttr
{
    quint32 size;
    quint32 policy;
    quint64 flags;
    qint32 nice;
    quint32 priority;
    quint64 runtime; // for SCHED_OTHER: the thread's time slice
    quint64 deadline;
    quint64 period;
};
static_assert(sizeof(SchedAttr) == 48);

} // namespace
#endif

bool AudioThreadSlice::askForLongSlice()
{
#if defined(Q_OS_LINUX) && defined(SYS_sched_setattr)
    const pid_t thread = pid_t(syscall(SYS_gettid));
    errno = 0;
    const int nice = getpriority(PRIO_PROCESS, id_t(thread));
    if (errno != 0)
        return false;
    SchedAttr attr{};
    attr.size = sizeof attr;
    attr.policy = SCHED_OTHER;
    attr.nice = nice;
    attr.runtime = quint64(LongSliceNs); // ignored by kernels without slices of each thread's own
    return syscall(SYS_sched_setattr, thread, &attr, 0u) == 0;
#else
    return false;
#endif
}
