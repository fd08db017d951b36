#pragma once

#include <QtGlobal>

namespace kvdtest {

// A disk that fills up, for as long as the object lives: no file of this process may grow past
// `bytes` (RLIMIT_FSIZE, with SIGXFSZ ignored so that a write beyond it fails with EFBIG instead of
// ending the process). POSIX only; isActive() tells whether the limit could be set.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(qint64 bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

    bool isActive() const { return m_active; }

private:
    bool m_active = false;
    quint64 m_previousCurrent = 0;
    void (*m_previousHandler)(int) = nullptr;
};

} // namespace kvdtest
