/*
 * Finds an entry by a hash of the file's path, then trusts it only if the path, size and
 * modification time inside match the file on disk. The entry's own modification time serves as its
 * time of last use: lookup renews it on a hit, and trim deletes the oldest first. store writes an
 * entry, corrects the running total in m_bytes and then trims.
 */
#include "audio/AudioAnalysisCache.h"

#include <QCborValue>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include "audio/AudioLogging.h"

namespace {

const QString FormatKey = QStringLiteral("format");
const QString VersionKey = QStringLiteral("version");
const QString PathKey = QStringLiteral("path");
const QString SizeKey = QStringLiteral("size");
const QString MtimeKey = QStringLiteral("mtime");
const QString AnalysisKey = QStringLiteral("analysis");
const QString FormatName = QStringLiteral("kavadeck decode cache");
const QString Suffix = QStringLiteral(".kdc");
constexpr int Version = 1;
constexpr qint64 MaxEntryBytes = 1024 * 1024; // far above any real entry: a bigger file is not one of ours

qint64 modifiedMs(const QFileInfo &info)
{
    return info.lastModified().toMSecsSinceEpoch();
}

} // namespace

// The bound is at least 64 KiB: a request for 1000 bytes becomes 65536.
AudioAnalysisCache::AudioAnalysisCache(const QString &folder, qint64 boundBytes)
    : m_folder(folder)
    , m_bound(std::max<qint64>(boundBytes, 64 * 1024))
{
}

QString AudioAnalysisCache::entryPath(const QString &filePath) const
{
    // The path is made absolute first, so a relative and an absolute spelling of it lead to the
    // same entry.
    const QByteArray hash = QCryptographicHash::hash(QFileInfo(filePath).absoluteFilePath().toUtf8(),
                                                     QCryptographicHash::Sha1);
    return QDir(m_folder).filePath(QString::fromLatin1(hash.toHex()) + Suffix);
}

std::optional<AudioAnalysis> AudioAnalysisCache::lookup(const QString &filePath)
{
    const QFileInfo info(filePath);
    if (!info.isFile())
        return std::nullopt;
    // The size is checked before readAll, so an oversized file is never loaded.
    QFile entry(entryPath(filePath));
    if (!entry.open(QIODevice::ReadOnly) || entry.size() > MaxEntryBytes)
        return std::nullopt;
    const QCborMap map = QCborValue::fromCbor(entry.readAll()).toMap();
    // Damaged bytes give a map without the format name and fail here. Comparing the path rules out
    // another file with the same hash, and the default of -1 keeps a missing size from matching an
    // empty file.
    if (map.value(FormatKey).toString() != FormatName || map.value(VersionKey).toInteger() != Version
        || map.value(PathKey).toString() != info.absoluteFilePath() || map.value(SizeKey).toInteger(-1) != info.size()
        || map.value(MtimeKey).toInteger(-1) != modifiedMs(info))
        return std::nullopt;
    const AudioAnalysis analysis = AudioAnalysis::fromCbor(map.value(AnalysisKey).toMap());
    // Loudness is not required, so an entry stored before it was measured is still a hit.
    if (!analysis.hasFigures())
        return std::nullopt;
    // Closed so that it can be opened for writing, which setting the time needs. ReadWrite keeps
    // the contents, where WriteOnly would empty the entry. If this fails, the hit still stands.
    entry.close();
    // Used again: the last to go when the folder is trimmed.
    if (entry.open(QIODevice::ReadWrite))
        entry.setFileTime(QDateTime::currentDateTimeUtc(), QFileDevice::FileModificationTime);
    return analysis;
}

bool AudioAnalysisCache::store(const QString &filePath, const AudioAnalysis &analysis)
{
    const QFileInfo info(filePath);
    if (!info.isFile() || !analysis.hasFigures())
        return false;
    if (!QDir().mkpath(m_folder))
        return false;
    QCborMap map;
    map.insert(FormatKey, FormatName);
    map.insert(VersionKey, Version);
    map.insert(PathKey, info.absoluteFilePath());
    map.insert(SizeKey, info.size());
    map.insert(MtimeKey, modifiedMs(info));
    map.insert(AnalysisKey, analysis.toCbor());
    const QByteArray bytes = QCborValue(map).toCbor();

    const QString path = entryPath(filePath);
    // Taken before commit replaces the old entry, so that only the difference is counted: 3200
    // bytes over 3000 add 200.
    const qint64 before = QFileInfo(path).size(); // 0 when there is none
    QSaveFile file(path);
    // Without the fallback, a folder that allows no temporary file makes the store fail instead of
    // overwriting the entry in place.
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.flush() || !file.commit()) {
        qCDebug(lcAudio) << "decode cache: could not write" << path << file.errorString();
        return false;
    }
    // While the total is still -1 nothing is added, because the count in trim will already include
    // the new entry.
    if (m_bytes >= 0)
        m_bytes += bytes.size() - before;
    trim();
    return true;
}

void AudioAnalysisCache::trim()
{
    QDir dir(m_folder);
    const QStringList filter{QStringLiteral("*") + Suffix};
    if (m_bytes < 0) {
        m_bytes = 0;
        for (const QFileInfo &entry : dir.entryInfoList(filter, QDir::Files))
            m_bytes += entry.size();
    }
    // With a bound of 1000000 bytes, nothing goes until the total passes it; then entries go until
    // 900000 or less remain.
    if (m_bytes <= m_bound)
        return;
    // Down to nine tenths of the bound at once, so that a full folder is not trimmed at every store.
    const QFileInfoList entries = dir.entryInfoList(filter, QDir::Files, QDir::Time | QDir::Reversed);
    for (const QFileInfo &entry : entries) {
        if (m_bytes <= m_bound * 9 / 10)
            break;
        // An entry that cannot be removed stays in the total, and the loop goes on to the next
        // oldest.
        if (QFile::remove(entry.absoluteFilePath()))
            m_bytes -= entry.size();
    }
}
