/*
 * Turns the bytes of one OSC packet into commands, plus counts of releases and of what was
 * ignored. parseOscPacket() checks the total size, parsePacket() takes bundles apart by recursion,
 * and parseMessage() has liblo decode a single message before matching its address. They fill one
 * shared OscParseResult, so commands keep the order of the packet, and a bad message does not undo
 * those found before it.
 */
#include "control/OscPacket.h"

#include <QStringList>
#include <QtEndian>

#include <lo/lo_lowlevel.h>

namespace {

// Bounds the recursion in parsePacket(). The outermost bundle has depth 0, so eight levels are
// opened and a ninth is refused.
const int maxBundleDepth = 8;
const int maxAddressNumber = 999;

// A path or reason fit for a log line: printable ASCII only, short.
QString printable(const QByteArray &text)
{
    QString out;
    // Line breaks and other control characters turn into question marks, so a received path cannot
    // split a log line.
    for (const char c : text.left(80))
        out += (c >= 0x20 && c < 0x7f) ? QChar::fromLatin1(c) : QLatin1Char('?');
    return out;
}

bool addressNumber(const QString &text, int *value)
{
    // "0" fails the range below and "1000" fails here by its length; signs and blanks fail the
    // digit test.
    if (text.isEmpty() || text.size() > 3)
        return false;
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    *value = text.toInt();
    return *value >= 1 && *value <= maxAddressNumber;
}

// The first argument as a number, if it is one.
bool numericArgument(lo_message message, double *value)
{
    // On false, *value is left as the caller set it; parseMessage() relies on that for its
    // default.
    if (lo_message_get_argc(message) < 1)
        return false;
    const char type = lo_message_get_types(message)[0];
    lo_arg *arg = lo_message_get_argv(message)[0];
    switch (type) {
    case LO_INT32: *value = arg->i; return true;
    case LO_FLOAT: *value = arg->f; return true;
    case LO_DOUBLE: *value = arg->d; return true;
    case LO_INT64: *value = double(arg->h); return true;
    // True and false carry no data in OSC: the type tag is the whole value.
    case LO_TRUE: *value = 1; return true;
    case LO_FALSE: *value = 0; return true;
    default: return false;
    }
}

void ignore(OscParseResult &result, const QString &problem)
{
    if (result.ignored == 0)
        result.firstProblem = problem;
    ++result.ignored;
}

void parseMessage(QByteArray data, OscParseResult &result)
{
    int error = 0;
    // liblo wants a writable buffer. As data is passed by value, data() detaches this copy and the
    // caller's packet stays untouched.
    lo_message message = lo_message_deserialise(data.data(), size_t(data.size()), &error);
    if (!message) {
        ignore(result, QStringLiteral("not an OSC message"));
        return;
    }
    const QByteArray path(data.constData()); // deserialising checked it is a terminated string
    const QStringList parts = QString::fromLatin1(path).split(QLatin1Char('/'));
    // Starts at 1 so that a message without a numeric argument is not mistaken for a release,
    // which is a value of 0.
    double first = 1;
    const bool hasNumber = numericArgument(message, &first);
    const int argc = lo_message_get_argc(message);
    lo_message_free(message);

    // parts[0] is the empty text before the leading slash.
    if (parts.size() < 3 || !parts.at(0).isEmpty() || parts.at(1) != QLatin1String("kavadeck")) {
        ignore(result, QStringLiteral("unknown address %1").arg(printable(path)));
        return;
    }
    OscCommand command;
    // The count of parts fixes the shape of the address. "/kavadeck/stopall" splits into 3, and
    // "/kavadeck/pad/1/2/3/play" into 7 with the verb last. A trailing slash adds an empty part
    // and so matches nothing.
    if (parts.size() == 3 && parts.at(2) == QLatin1String("stopall")) {
        command.kind = OscCommand::Kind::StopAll;
    } else if (parts.size() == 3 && parts.at(2) == QLatin1String("board")) {
        if (!hasNumber || argc != 1 || first != double(int(first)) || first < 1 || first > maxAddressNumber) {
            ignore(result, QStringLiteral("%1 needs one board number").arg(printable(path)));
            return;
        }
        command.kind = OscCommand::Kind::Board;
        command.board = int(first);
        result.commands.append(command);
        return;
    } else if (parts.size() == 7 && parts.at(2) == QLatin1String("pad")) {
        const QString &verb = parts.at(6);
        if (verb == QLatin1String("toggle"))
            command.kind = OscCommand::Kind::Toggle;
        else if (verb == QLatin1String("play"))
            command.kind = OscCommand::Kind::Play;
        else if (verb == QLatin1String("stop"))
            command.kind = OscCommand::Kind::Stop;
        else {
            ignore(result, QStringLiteral("unknown address %1").arg(printable(path)));
            return;
        }
        if (!addressNumber(parts.at(3), &command.board) || !addressNumber(parts.at(4), &command.row)
            || !addressNumber(parts.at(5), &command.column)) {
            ignore(result, QStringLiteral("bad pad address %1").arg(printable(path)));
            return;
        }
    } else {
        ignore(result, QStringLiteral("unknown address %1").arg(printable(path)));
        return;
    }
    // Reached by pad and Stop All messages alone, as board has returned above. A toggle with 1.0
    // is appended; the 0.0 that follows on letting go is counted as a release, not as a problem.
    if (hasNumber && first == 0) {
        ++result.releases;
        return;
    }
    result.commands.append(command);
}

void parsePacket(const QByteArray &packet, int depth, OscParseResult &result)
{
    static const QByteArray bundleTag("#bundle", 8); // with its terminating zero
    if (!packet.startsWith(bundleTag)) {
        parseMessage(packet, result);
        return;
    }
    if (depth >= maxBundleDepth) {
        ignore(result, QStringLiteral("bundles nested too deep"));
        return;
    }
    // "#bundle\0", an 8-byte time tag, then elements: a big-endian 32-bit size and that many bytes.
    qsizetype at = 16;
    if (packet.size() < at) {
        ignore(result, QStringLiteral("bundle cut short"));
        return;
    }
    // A bundle of exactly 16 bytes holds no elements: it gives no commands and is not counted as
    // ignored.
    while (at < packet.size()) {
        if (packet.size() - at < 4) {
            ignore(result, QStringLiteral("bundle cut short"));
            return;
        }
        const quint32 size = qFromBigEndian<quint32>(packet.constData() + at);
        at += 4;
        // The position is already past the size field, so the size is held against the bytes that
        // remain: in a 36-byte bundle the first element may have 16 at most. A wrong size ends
        // this bundle, since the start of the next element can no longer be found.
        if (size == 0 || size % 4 != 0 || size > quint32(packet.size() - at)) {
            ignore(result, QStringLiteral("bundle element of a wrong size"));
            return;
        }
        // The element is cut out first, so a nested bundle measures its sizes against its own
        // bytes, not those of the outer one.
        parsePacket(packet.mid(at, qsizetype(size)), depth + 1, result);
        at += qsizetype(size);
    }
}

} // namespace

OscParseResult parseOscPacket(const QByteArray &packet)
{
    OscParseResult result;
    // OSC packets are a multiple of four bytes long. Anything else is refused whole and counts as
    // one ignored message.
    if (packet.isEmpty() || packet.size() % 4 != 0) {
        ignore(result, QStringLiteral("packet of %1 bytes").arg(packet.size()));
        return result;
    }
    parsePacket(packet, 0, result);
    return result;
}
