/*
 * Serves frames from an open PcmFileReader, converted on the way, with a limit on how much each
 * turn of the event loop may read. start() announces the length and posts the first turn. A turn
 * refills m_turnBudget and emits framesAvailable; read() spends the budget and posts the next turn
 * when it runs out. The end and failures are reported by queued calls, so the owner does not hear
 * them while still inside read().
 */
#include "audio/PcmFrameSource.h"

#include <algorithm>

#include "audio/PcmFileReader.h"

namespace {
// The most input frames read at once, and the least a turn may read, whatever the file's rate.
constexpr qint64 ChunkFrames = 4096;
}

// `reader` must be open and not null. The converter is set up from m_reader, which is declared
// before it and so already holds the moved pointer.
PcmFrameSource::PcmFrameSource(const QString &filePath, int mixRate, std::unique_ptr<PcmFileReader> reader,
                               QObject *parent)
    : AudioFrameSource(filePath, mixRate, parent)
    , m_reader(std::move(reader))
    , m_converter(m_reader->channels(), m_reader->sampleRate(), mixRate, m_reader->layout())
{
}

PcmFrameSource::~PcmFrameSource() = default;

// The length is rounded to the nearest millisecond by adding half the rate: 1000 frames at 48000
// Hz give 1024000 / 48000 = 21.
void PcmFrameSource::start()
{
    if (m_started)
        return;
    m_started = true;
    if (!m_converter.isValid()) {
        QMetaObject::invokeMethod(this, [this] {
            fail(AudioFileProblem::Damaged, QStringLiteral("the file's channels or rate cannot be converted"));
        }, Qt::QueuedConnection);
        return;
    }
    // The header gives the length exactly.
    setDuration((m_reader->frames() * 1000 + m_reader->sampleRate() / 2) / m_reader->sampleRate());
    nextTurn();
}

void PcmFrameSource::nextTurn()
{
    // One turn is queued at most, however often read() meets an empty budget.
    if (m_turnPosted)
        return;
    m_turnPosted = true;
    QMetaObject::invokeMethod(this, [this] {
        // Cleared before the signal, so a read() called from it can post the next turn.
        m_turnPosted = false;
        m_turnBudget = std::max<qint64>(ChunkFrames, m_reader->sampleRate());
        emit framesAvailable();
    }, Qt::QueuedConnection);
}

qint64 PcmFrameSource::read(std::vector<float> &out, qint64 maxFrames)
{
    if (!m_started || problem() != AudioFileProblem::None)
        return 0;
    qint64 appended = 0;
    while (appended < maxFrames) {
        if (hasPending()) {
            appended += takePending(out, maxFrames - appended);
            continue;
        }
        if (m_readerDone) {
            // A sample container without frames is not a failure; it ends normally below.
            if (m_framesRead == 0 && m_reader->isCompressed()) {
                // Opened, but not one frame decodes: a header with nothing behind it.
                QMetaObject::invokeMethod(this, [this] {
                    fail(AudioFileProblem::Damaged, QStringLiteral("no audio could be decoded from the file"));
                }, Qt::QueuedConnection);
                break;
            }
            if (!isFinished())
                QMetaObject::invokeMethod(this, [this] { finish(); }, Qt::QueuedConnection);
            break;
        }
        if (m_turnBudget <= 0) {
            nextTurn();
            break;
        }
        // At 44100 Hz a turn makes ten reads of 4096 frames and a last one of 3140.
        const qint64 want = std::min(ChunkFrames, m_turnBudget);
        m_turnBudget -= want;
        // Converted where the caller wants the frames; only what goes beyond them waits.
        const size_t from = out.size();
        qint64 got = 0;
        if (m_converter.passesThrough()) {
            // Stereo at the mixing rate already: read where the frames go, no copy.
            out.resize(from + size_t(want) * 2);
            got = m_reader->read(out.data() + from, want);
            // Cuts off the room that was not filled: 1000 frames got leave 2000 floats.
            out.resize(from + size_t(got) * 2);
            m_framesRead += got;
        } else {
            m_input.resize(size_t(want) * size_t(m_reader->channels()));
            got = m_reader->read(m_input.data(), want);
            if (got > 0) {
                m_framesRead += got;
                m_converter.convert(m_input.data(), got, out);
            }
        }
        // A short read counts as the end, also when the reader turned an error into 0. The
        // converter's tail then follows the last frames.
        if (got < want) {
            m_readerDone = true;
            m_converter.finish(out);
        }
        appended += keepBeyond(out, from, maxFrames - appended);
    }
    return appended;
}
