#pragma once

#include <QHash>
#include <QString>

// Limits guessing of the web remote's PIN: each address gets a few tries, then waits, and the wait
// doubles with every further wrong PIN; all addresses together get a bounded number of wrong PINs per
// minute, so many addresses cannot share the guessing. Time comes in as an argument (ms).
class PinGuard
{
public:
    static constexpr int freeTries = 3;
    static constexpr qint64 firstWaitMs = 5000;
    static constexpr qint64 longestWaitMs = 15 * 60 * 1000;
    static constexpr int wrongPerMinute = 10;

    // 0 when `address` may try now, else how long it must wait.
    qint64 waitFor(const QString &address, qint64 nowMs) const;
    // Records a try (only when waitFor() gave 0); true when the PIN was right.
    bool attempt(const QString &address, const QString &given, const QString &pin, qint64 nowMs);

private:
    struct Record {
        int wrong = 0;
        qint64 blockedUntil = 0;
    };
    QHash<QString, Record> m_records;
    qint64 m_windowStart = 0;
    int m_wrongInWindow = 0;
};
