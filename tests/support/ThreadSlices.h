#pragma once

#include <QString>

namespace kvdtest {

// Whether the kernel keeps a time slice of each thread's own (Linux 6.12 on): where it does not, a
// thread's request for one changes nothing there is to see.
bool kernelKeepsThreadSlices();

// The time slice the kernel shows for a thread of this process (its id as in /proc/self/task), ns;
// -1 where it shows none.
qint64 threadSliceNs(const QString &task);

} // namespace kvdtest
