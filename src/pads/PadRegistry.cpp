/*
 * Keeps one process-wide pair of hashes, from number to pad and from pad address to number. idOf()
 * fills both and hooks the pad's destroyed signal to empty them again. Payloads carry just the
 * number, which padFromPayload() checks as text before padFor() looks it up.
 */
#include "pads/PadRegistry.h"

#include <QHash>
#include <QPointer>

#include "pads/SoundButton.h"

namespace {

struct Registry {
    QHash<quint64, QPointer<SoundButton>> padsById;
    QHash<const SoundButton *, quint64> idsByPad;
    quint64 lastId = 0;
};

Registry &registry()
{
    static Registry instance;
    return instance;
}

} // namespace

quint64 PadRegistry::idOf(SoundButton *pad)
{
    if (!pad)
        return 0;
    Registry &r = registry();
    const auto known = r.idsByPad.constFind(pad);
    // A pad deleted without our noticing could leave its address to a new one; the guarded pointer tells.
    if (known != r.idsByPad.constEnd() && r.padsById.value(known.value()) == pad)
        return known.value();

    const quint64 id = ++r.lastId;
    r.padsById.insert(id, pad);
    r.idsByPad.insert(pad, id);
    // The SoundButton part is already gone when destroyed fires, so the captured pointer serves as
    // a hash key and is not dereferenced.
    QObject::connect(pad, &QObject::destroyed, [id, pad] {
        Registry &r = registry();
        r.padsById.remove(id);
        if (r.idsByPad.value(pad) == id)
            r.idsByPad.remove(pad);
    });
    return id;
}

SoundButton *PadRegistry::padFor(quint64 id)
{
    if (id == 0)
        return nullptr;
    return registry().padsById.value(id).data();
}

QByteArray PadRegistry::payloadFor(SoundButton *pad)
{
    return QByteArray::number(idOf(pad));
}

SoundButton *PadRegistry::padFromPayload(const QByteArray &payload)
{
    // The largest quint64, 18446744073709551615, has 20 digits; larger 20-digit numbers fail in
    // toULongLong() below.
    if (payload.isEmpty() || payload.size() > 20)
        return nullptr;
    for (const char c : payload) {
        if (c < '0' || c > '9')
            return nullptr;
    }
    bool ok = false;
    const quint64 id = payload.toULongLong(&ok);
    if (!ok)
        return nullptr;
    return padFor(id);
}
