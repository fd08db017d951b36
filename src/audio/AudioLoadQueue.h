#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>

#include <memory>

#include "audio/AudioAnalysis.h"

// The loads waiting for a decoder, in order of need: the highest priority first, and among loads of one
// priority the one asked for first. Priorities change while loads wait (the operator shows another board).
class AudioLoadQueue
{
public:
    struct Entry
    {
        quint64 id = 0;
        QString filePath;
        int priority = 0;
        quint64 order = 0; // when it was asked for
        std::shared_ptr<const AudioAnalysis> known; // the file's figures, when the decode cache had them
    };

    void push(quint64 id, const QString &filePath, int priority,
              std::shared_ptr<const AudioAnalysis> known = nullptr);
    // False when no load of that id waits.
    bool setPriority(quint64 id, int priority);
    bool remove(quint64 id);
    // The load to start next; the queue must not be empty.
    Entry takeNext();

    bool isEmpty() const { return m_entries.isEmpty(); }
    int size() const { return int(m_entries.size()); }

private:
    QList<Entry> m_entries;
    quint64 m_nextOrder = 0;
};
