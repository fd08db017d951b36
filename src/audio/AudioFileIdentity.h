#pragma once

#include <QString>
#include <QtGlobal>

// What tells one state of a file on disk from another: whether it exists, its size, its modification
// time and which file it is (device and inode). A pad plays one file whole: audio decoded at load is
// played only while the file is still what was loaded, and a stream that reads the rest while it
// plays gives up when the file under it changes.
struct AudioFileIdentity
{
    bool exists = false;
    qint64 size = -1;
    qint64 modifiedNs = 0;
    quint64 device = 0;
    quint64 inode = 0;

    static AudioFileIdentity of(const QString &path);

    // The same file (device and inode), but its content changed in place: cut, grown or rewritten.
    bool changedInPlace(const AudioFileIdentity &now) const;

    bool operator==(const AudioFileIdentity &o) const
    {
        return exists == o.exists && size == o.size && modifiedNs == o.modifiedNs && device == o.device
            && inode == o.inode;
    }
    bool operator!=(const AudioFileIdentity &o) const { return !(*this == o); }
};
