#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

#include "audio/AudioAnalysis.h"

// What full decodes of files found (AudioAnalysis), kept in a folder so that a file opened again is
// known without decoding it. An entry belongs to one file by its absolute path, size and modification
// time: a file changed since is a miss. It is only ever a cache: an entry that cannot be read or does not
// match is ignored (and replaced by the next store), each entry is written whole or not at all, and the
// folder stays under a bound in bytes, the entries least recently used going first.
//
// One file per entry, named after a hash of the path, holding a CBOR map: "format" ("kavadeck decode
// cache"), "version" (1), "path", "size", "mtime" (ms since the epoch, UTC) and "analysis" (the map of
// AudioAnalysis::toCbor). Not thread-safe: one decoding thread uses it.
class AudioAnalysisCache
{
public:
    static constexpr qint64 DefaultBoundBytes = 32 * 1024 * 1024;

    explicit AudioAnalysisCache(const QString &folder, qint64 boundBytes = DefaultBoundBytes);

    QString folder() const { return m_folder; }
    // The entry for the file as it is on disk now, if there is a whole, matching one.
    std::optional<AudioAnalysis> lookup(const QString &filePath);
    // Records what a full decode of the file found; false when the entry could not be written.
    bool store(const QString &filePath, const AudioAnalysis &analysis);

    QString entryPath(const QString &filePath) const;

private:
    void trim();

    const QString m_folder;
    const qint64 m_bound;
    qint64 m_bytes = -1; // what the folder's entries take, -1 until counted
};
