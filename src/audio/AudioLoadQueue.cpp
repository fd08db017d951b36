/*
 * Loads wait in an unsorted list and takeNext() scans it for the best one, so a changed priority
 * takes effect without any reordering.
 */
#include "audio/AudioLoadQueue.h"

void AudioLoadQueue::push(quint64 id, const QString &filePath, int priority,
                          std::shared_ptr<const AudioAnalysis> known, bool startDone)
{
    // The order number grows with each push and settles ties between equal priorities.
    m_entries.append(Entry{id, filePath, priority, m_nextOrder++, std::move(known), startDone});
}

bool AudioLoadQueue::setPriority(quint64 id, int priority)
{
    for (Entry &entry : m_entries) {
        if (entry.id == id) {
            entry.priority = priority;
            return true;
        }
    }
    return false;
}

bool AudioLoadQueue::remove(quint64 id)
{
    for (qsizetype i = 0; i < m_entries.size(); ++i) {
        if (m_entries.at(i).id == id) {
            m_entries.removeAt(i);
            return true;
        }
    }
    return false;
}

AudioLoadQueue::Entry AudioLoadQueue::takeNext()
{
    qsizetype best = 0;
    for (qsizetype i = 1; i < m_entries.size(); ++i) {
        const Entry &e = m_entries.at(i);
        const Entry &b = m_entries.at(best);
        // The kind of work decides before the priority does: an entry of priority 1 still lacking
        // its start goes ahead of one of priority 5 whose start is done.
        if (e.bringsStart() != b.bringsStart()) {
            if (e.bringsStart())
                best = i;
        } else if (e.priority > b.priority || (e.priority == b.priority && e.order < b.order)) {
            best = i;
        }
    }
    return m_entries.takeAt(best);
}
