#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>

#include <memory>

#include "audio/AudioAnalysis.h"

// The loads waiting for a decoder, in order of need. First the starts of the pads on boards shown now or
// lately (priority above 0), so that they become playable before any file is read through; then the
// whole-file passes. Within each, the highest priority first, and among loads of one priority the one
// asked for first. Priorities change while loads wait (the operator shows another board): a board shown
// later has the starts of its waiting pads decoded ahead of every other board's whole-file passes.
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
        bool startDone = false; // a pass of its own delivered the start: the whole-file pass is left
        // Whether taking it now gives a pad its start (the first of the two kinds of work above).
        bool bringsStart() const { return priority > 0 && !startDone; }
    };

    void push(quint64 id, const QString &filePath, int priority,
              std::shared_ptr<const AudioAnalysis> known = nullptr, bool startDone = false);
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
