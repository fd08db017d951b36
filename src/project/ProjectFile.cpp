#include "project/ProjectFile.h"

#include <algorithm>
#include <cmath>

#include <QColor>
#include <QDebug>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QKeySequence>
#include <QBuffer>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include "boards/BoardContent.h"
#include "boards/BoardSelector.h"
#include "boards/SoundBoard.h"
#include "common/AtomicFileWrite.h"
#include "common/Logging.h"
#include "control/MidiBindings.h"
#include "common/RegularFile.h"
#include "pads/LoudnessTarget.h"
#include "pads/PaintBudget.h"
#include "pads/PadSettings.h"
#include "pads/SoundButton.h"
#include "playlists/Playlist.h"
#include "project/ProjectXmlLimits.h"
#include "project/ShowSettings.h"

// A project file (*.kvd) is UTF-8 XML with a declaration, indented by four spaces, no schema and no
// version field. Names are matched exactly, with case:
//
//   <Preset Name="Show" SoundBoards="2" EndWarning="8">  file base name; board count (informative);
//                                                       seconds of a pad's end warning, only when not 5
//     LoudnessTarget="-23"                              "Normalize loudness" in LUFS (-23, -18, -16 or
//                                                       -14), only when on; anything else reads as off
//     <Midi StopAll="1:127" NextBoard="1:cc20" PreviousBoard="1:cc21"/>   only when one is bound
//     <Board Name="Intro" Rows="2" Columns="3" Color="#505050">
//       <Button Row="1" Column="1" FileName="/x/a.wav" Color="#ff0000" Shortcut="A" Loop="0" Midi="1:60"/>
//       ...one Button per cell, row by row, left to right...
//       <Playlist Number="1" Crossfade="-500">           only playlists that have entries
//         <Entry Position="1" Row="1" Column="2" FileName="/x/b.wav"/>
//       </Playlist>
//     </Board>
//   </Preset>
//
// - Rows and columns are 1-based in the file and 0-based in memory; entry positions and playlist
//   numbers are 1-based in both.
// - "Color" is "#rrggbb". A board's colour is its tab text colour; an unset one is written white. On
//   reading, a valid board colour is applied to the board and to its tab text.
// - "FileName" of a Button is left out when the pad has no file; an Entry always has it.
// - "Shortcut" holds one key in portable text, empty for no key; it is read as native text (which
//   also accepts the portable names) and only the key part of the first combination is kept.
// - "Loop" is "1" or "0"; on reading any integer other than 0 means looping.
// - Integers are base 10; a missing attribute or text that is no number counts as 0 (before the
//   1-based values have 1 taken off). Sizes are taken within 1 to 10 and grids only ever grow;
//   a Button outside the grid is ignored. Playlist numbers below 1 or above 100 are ignored,
//   missing numbers become empty playlists, and a second Playlist with a number replaces the first
//   one's content.
// - How a pad plays, each attribute written only when it differs from its default (so a project
//   that uses none of them is written as it always was), after "Loop" in this order: "Gain" (dB,
//   decimal with a dot, default 0, -60..+12), "FadeIn" and "FadeOut" (ms, 0..10000, default 0),
//   "Start" and "End" (ms into the file, default 0; End 0 is the file's end). On "Preset", after
//   "SoundBoards": "OutputGain" (dB, default 0, -60..+12) and "StopAllFade" (ms, default 1000,
//   0..10000). On reading, values out of range are taken to the nearest end of it, text that is no
//   number counts as the default, and an End at or before Start counts as 0.
// - Elements the reader does not know are skipped.
// - MIDI bindings: "Midi" on a Button (left out when the pad has none) and the attributes of the one
//   "Midi" element under Preset (left out when nothing is bound) hold "channel:note" or
//   "channel:ccN" (channel 1-16, number 0-127); a text that is none of these is ignored.
// - A name XML cannot hold: a board "Name" or a "FileName" that contains a character XML 1.0 does not
//   allow (the control characters U+0000-U+001F other than TAB, LF and CR; U+FFFE, U+FFFF; a lone
//   surrogate) is written escaped: each such character and each "%" becomes "%" and the four hex
//   digits of its UTF-16 code unit ("%0001", "%0025"), and the element gets the attribute
//   Escaped="<attribute name>" right after it (a space-separated list if ever more than one). The
//   reader restores the attributes that "Escaped" lists and takes all others as they are, so a
//   project without such names is written exactly as it always was.
// - Reading is bounded: the file is checked first against ProjectXmlLimits (size, attributes per
//   element, depth), and only the first 100 boards are built; the rest are skipped and counted.

namespace {

const QString presetTag = QStringLiteral("Preset");
const QString midiTag = QStringLiteral("Midi");
const QString boardTag = QStringLiteral("Board");
const QString buttonTag = QStringLiteral("Button");
const QString playlistTag = QStringLiteral("Playlist");
const QString entryTag = QStringLiteral("Entry");
const QString escapedAttribute = QStringLiteral("Escaped");
const int maxPlaylistNumber = 100;
const int maxEndWarningSeconds = 3600;

// True for a UTF-16 code unit at `i` that XML 1.0 cannot carry, even as a character reference.
bool unwritableAt(const QString &text, qsizetype i)
{
    const char16_t c = text.at(i).unicode();
    if (c < 0x20)
        return c != 0x09 && c != 0x0A && c != 0x0D;
    if (c == 0xFFFE || c == 0xFFFF)
        return true;
    if (QChar::isHighSurrogate(c))
        return i + 1 >= text.size() || !text.at(i + 1).isLowSurrogate();
    if (QChar::isLowSurrogate(c))
        return i == 0 || !text.at(i - 1).isHighSurrogate();
    return false;
}

bool needsEscaping(const QString &text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (unwritableAt(text, i))
            return true;
    }
    return false;
}

QString escapedName(const QString &text)
{
    QString out;
    out.reserve(text.size() + 16);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('%') || unwritableAt(text, i))
            out += QStringLiteral("%%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
        else
            out += c;
    }
    return out;
}

QString unescapedName(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) == QLatin1Char('%') && i + 4 < text.size()) {
            uint code = 0;
            bool ok = true;
            for (qsizetype k = i + 1; k <= i + 4 && ok; ++k) {
                const char16_t c = text.at(k).unicode();
                const int digit = c >= '0' && c <= '9' ? c - '0'
                    : c >= 'a' && c <= 'f'             ? c - 'a' + 10
                    : c >= 'A' && c <= 'F'             ? c - 'A' + 10
                                                       : -1;
                ok = digit >= 0;
                code = code * 16 + uint(digit);
            }
            if (ok) {
                out += QChar(char16_t(code));
                i += 4;
                continue;
            }
        }
        out += text.at(i);
    }
    return out;
}

// Writes a name attribute, escaped (and marked so) only when XML cannot hold it as it is.
void writeNameAttribute(QXmlStreamWriter &xml, const QString &attribute, const QString &value)
{
    if (!needsEscaping(value)) {
        xml.writeAttribute(attribute, value);
        return;
    }
    xml.writeAttribute(attribute, escapedName(value));
    xml.writeAttribute(escapedAttribute, attribute);
}

QString nameAttribute(const QXmlStreamAttributes &attributes, const QString &attribute)
{
    const QString value = attributes.value(attribute).toString();
    const QStringView escaped = attributes.value(escapedAttribute);
    if (escaped.isEmpty())
        return value;
    const auto names = escaped.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    return names.contains(attribute) ? unescapedName(value) : value;
}

int intAttribute(const QXmlStreamAttributes &attributes, const QString &name)
{
    return attributes.value(name).toInt(); // 0 when missing or not a number
}

QString colorText(const QColor &color)
{
    return color.isValid() ? color.name() : QStringLiteral("#ffffff");
}

// Records in `failure`, once, which part of the project the writer could not write.
void noteFailure(const QXmlStreamWriter &xml, QString *failure, const QString &what)
{
    if (xml.hasError() && failure && failure->isEmpty())
        *failure = what;
}

// A decimal with a dot and at most two places, no trailing zeros: "-6.5", "3", "-0.25".
QString decimalText(double value)
{
    QString text = QString::number(value, 'f', 2);
    while (text.endsWith(QLatin1Char('0')))
        text.chop(1);
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    return text == QStringLiteral("-0") ? QStringLiteral("0") : text;
}

// The value of a number attribute; `fallback` when it is missing or no number.
double numberAttribute(const QXmlStreamAttributes &attributes, const QString &name, double fallback)
{
    bool ok = false;
    const double value = attributes.value(name).toDouble(&ok);
    return ok && std::isfinite(value) ? value : fallback;
}

qint64 msAttribute(const QXmlStreamAttributes &attributes, const QString &name, qint64 fallback)
{
    const double value = numberAttribute(attributes, name, double(fallback));
    return qint64(std::clamp(value, -1e15, 1e15)); // clamped to the real range by the caller
}

void writePadSettings(QXmlStreamWriter &xml, const PadSettings &settings)
{
    const PadSettings defaults;
    if (settings.gainDb != defaults.gainDb)
        xml.writeAttribute(QStringLiteral("Gain"), decimalText(settings.gainDb));
    if (settings.fadeInMs != defaults.fadeInMs)
        xml.writeAttribute(QStringLiteral("FadeIn"), QString::number(settings.fadeInMs));
    if (settings.fadeOutMs != defaults.fadeOutMs)
        xml.writeAttribute(QStringLiteral("FadeOut"), QString::number(settings.fadeOutMs));
    if (settings.startMs != defaults.startMs)
        xml.writeAttribute(QStringLiteral("Start"), QString::number(settings.startMs));
    if (settings.endMs != defaults.endMs)
        xml.writeAttribute(QStringLiteral("End"), QString::number(settings.endMs));
}

PadSettings readPadSettings(const QXmlStreamAttributes &attributes)
{
    PadSettings settings;
    settings.gainDb = numberAttribute(attributes, QStringLiteral("Gain"), settings.gainDb);
    settings.fadeInMs = int(std::clamp<qint64>(msAttribute(attributes, QStringLiteral("FadeIn"), 0), 0,
                                               PadSettings::MaxFadeMs));
    settings.fadeOutMs = int(std::clamp<qint64>(msAttribute(attributes, QStringLiteral("FadeOut"), 0), 0,
                                                PadSettings::MaxFadeMs));
    settings.startMs = msAttribute(attributes, QStringLiteral("Start"), 0);
    settings.endMs = msAttribute(attributes, QStringLiteral("End"), 0);
    return settings.clamped();
}

void writeBoard(QXmlStreamWriter &xml, const BoardSelector *selector, int index, const SoundBoard *board,
                QString *failure)
{
    const QString boardText = QStringLiteral("board \"%1\"").arg(selector->boardName(index));
    xml.writeStartElement(boardTag);
    writeNameAttribute(xml, QStringLiteral("Name"), selector->boardName(index));
    xml.writeAttribute(QStringLiteral("Rows"), QString::number(board->rowCount()));
    xml.writeAttribute(QStringLiteral("Columns"), QString::number(board->columnCount()));
    xml.writeAttribute(QStringLiteral("Color"), colorText(selector->boardTabColor(index)));

    for (int r = 0; r < board->rowCount(); ++r) {
        for (int c = 0; c < board->columnCount(); ++c) {
            const SoundButton *pad = board->buttonAt(r, c);
            if (!pad)
                continue;
            xml.writeEmptyElement(buttonTag);
            xml.writeAttribute(QStringLiteral("Row"), QString::number(r + 1));
            xml.writeAttribute(QStringLiteral("Column"), QString::number(c + 1));
            if (!pad->filePath().isEmpty())
                writeNameAttribute(xml, QStringLiteral("FileName"), pad->filePath());
            xml.writeAttribute(QStringLiteral("Color"), colorText(pad->color()));
            const int key = pad->shortcutKey();
            const QString shortcut = key == Qt::Key_unknown
                ? QString()
                : QKeySequence(key).toString(QKeySequence::PortableText);
            xml.writeAttribute(QStringLiteral("Shortcut"), shortcut);
            xml.writeAttribute(QStringLiteral("Loop"), pad->isLooping() ? QStringLiteral("1") : QStringLiteral("0"));
            writePadSettings(xml, pad->padSettings());
            if (!pad->midiBinding().isEmpty())
                xml.writeAttribute(midiTag, pad->midiBinding());
            noteFailure(xml, failure, QStringLiteral("%1, pad at row %2, column %3").arg(boardText).arg(r + 1).arg(c + 1));
        }
    }

    const QList<Playlist> &playlists = board->playlists();
    for (int i = 0; i < playlists.size(); ++i) {
        const Playlist &playlist = playlists.at(i);
        if (playlist.entries.isEmpty())
            continue;
        xml.writeStartElement(playlistTag);
        xml.writeAttribute(QStringLiteral("Number"), QString::number(i + 1));
        xml.writeAttribute(QStringLiteral("Crossfade"), QString::number(playlist.crossfade));
        for (const PlaylistEntry &entry : playlist.entries) {
            xml.writeEmptyElement(entryTag);
            xml.writeAttribute(QStringLiteral("Position"), QString::number(entry.position));
            xml.writeAttribute(QStringLiteral("Row"), QString::number(entry.row + 1));
            xml.writeAttribute(QStringLiteral("Column"), QString::number(entry.column + 1));
            writeNameAttribute(xml, QStringLiteral("FileName"), entry.fileName);
            noteFailure(xml, failure, QStringLiteral("%1, playlist %2").arg(boardText).arg(i + 1));
        }
        xml.writeEndElement(); // Playlist
    }
    xml.writeEndElement(); // Board
    noteFailure(xml, failure, boardText);
}

// Reads one pad's attributes.
BoardContent::Pad readButton(QXmlStreamReader &xml)
{
    const QXmlStreamAttributes attributes = xml.attributes();
    BoardContent::Pad pad;
    pad.row = intAttribute(attributes, QStringLiteral("Row")) - 1;
    pad.column = intAttribute(attributes, QStringLiteral("Column")) - 1;
    pad.filePath = nameAttribute(attributes, QStringLiteral("FileName"));
    const QString color = attributes.value(QStringLiteral("Color")).toString();
    const QString shortcut = attributes.value(QStringLiteral("Shortcut")).toString();
    pad.loop = intAttribute(attributes, QStringLiteral("Loop")) != 0;
    qCDebug(lcProject) << ">>> XML Button:" << pad.row << pad.column << pad.filePath << color;

    if (!color.isEmpty())
        pad.color = QColor(color); // applied only when valid
    if (!shortcut.isEmpty()) {
        const QKeySequence sequence(shortcut, QKeySequence::NativeText);
        if (!sequence.isEmpty())
            pad.shortcutKey = int(sequence[0].key());
    }
    pad.settings = readPadSettings(attributes);
    pad.midiBinding = MidiBindings::normalized(attributes.value(midiTag).toString());
    return pad;
}

// Reads one "Playlist" element into `playlists`, up to its end tag.
void readPlaylist(QXmlStreamReader &xml, QList<Playlist> &playlists)
{
    const QXmlStreamAttributes attributes = xml.attributes();
    const int number = intAttribute(attributes, QStringLiteral("Number"));
    const int crossfade = intAttribute(attributes, QStringLiteral("Crossfade"));
    // A number out of range is ignored, and its entries reach the board loop, which skips them. The
    // upper bound keeps a damaged number from growing the list without end: a board has at most
    // 100 cells, so no project needs more playlists than that.
    if (number < 1 || number > maxPlaylistNumber)
        return;
    while (playlists.size() < number)
        playlists.append(Playlist());
    Playlist &playlist = playlists[number - 1];
    playlist.entries.clear();
    playlist.crossfade = crossfade;
    qCDebug(lcProject) << ">>> XML Playlist:" << number << "crossfade:" << crossfade;

    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isEndElement() && xml.name() == playlistTag)
            break;
        if (xml.isStartElement() && xml.name() == entryTag) {
            const QXmlStreamAttributes entryAttributes = xml.attributes();
            PlaylistEntry entry;
            entry.position = intAttribute(entryAttributes, QStringLiteral("Position"));
            entry.row = intAttribute(entryAttributes, QStringLiteral("Row")) - 1;
            entry.column = intAttribute(entryAttributes, QStringLiteral("Column")) - 1;
            entry.fileName = nameAttribute(entryAttributes, QStringLiteral("FileName"));
            playlist.entries.append(entry);
            qCDebug(lcProject) << ">>> XML Playlist Entry:"
                     << QStringLiteral("P%1/%2").arg(number).arg(entry.position) << "row =" << entry.row
                     << "column =" << entry.column << entry.fileName;
        }
    }
}

// Reads one board from its "Board" element, up to its end tag (or as far as the XML is whole).
BoardContent readBoard(QXmlStreamReader &xml)
{
    const QXmlStreamAttributes attributes = xml.attributes();
    BoardContent board;
    board.name = nameAttribute(attributes, QStringLiteral("Name"));
    board.rows = intAttribute(attributes, QStringLiteral("Rows"));
    board.columns = intAttribute(attributes, QStringLiteral("Columns"));
    const QString colorName = attributes.value(QStringLiteral("Color")).toString();
    board.color = QColor(colorName);
    qCDebug(lcProject) << ">>> XML Board:" << board.name << "rows:" << board.rows << "columns:" << board.columns
                       << "color:" << colorName;

    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isEndElement() && xml.name() == boardTag)
            break;
        if (!xml.isStartElement())
            continue;
        if (xml.name() == buttonTag)
            board.pads.append(readButton(xml));
        else if (xml.name() == playlistTag)
            readPlaylist(xml, board.playlists);
    }

    qCDebug(lcProject) << ">>> PLAYLISTS RESTORED:" << board.playlists.size();
    for (int i = 0; i < board.playlists.size(); ++i)
        qCDebug(lcProject) << "Playlist" << i + 1 << "entries =" << board.playlists.at(i).entries.size()
                 << "crossfade =" << board.playlists.at(i).crossfade;
    return board;
}

// Replaces the boards with those of the "Preset" element, up to its end tag. Boards past the
// first ProjectFile::maxBoards are skipped and counted in `skipped`.
void readPreset(QXmlStreamReader &xml, BoardSelector *selector, int *skipped, ShowSettings *show,
                const QElapsedTimer &reading)
{
    const QXmlStreamAttributes attributes = xml.attributes();
    if (show) {
        ShowSettings read;
        read.outputGainDb = numberAttribute(attributes, QStringLiteral("OutputGain"), read.outputGainDb);
        read.stopAllFadeMs = int(std::clamp<qint64>(
            msAttribute(attributes, QStringLiteral("StopAllFade"), read.stopAllFadeMs), 0, PadSettings::MaxFadeMs));
        *show = read.clamped();
    }
    qCDebug(lcProject) << ">>> XML Preset:" << attributes.value(QStringLiteral("Name")).toString()
             << "boards:" << intAttribute(attributes, QStringLiteral("SoundBoards"));
    selector->clearCommandMidiBindings();
    // A project without the setting has the default; a value that is no number of seconds too.
    bool warningOk = false;
    const int endWarning = attributes.value(QStringLiteral("EndWarning")).toInt(&warningOk);
    SoundButton::setEndWarningSeconds(warningOk && endWarning >= 0 && endWarning <= maxEndWarningSeconds
                                          ? endWarning
                                          : SoundButton::DefaultEndWarningSeconds);
    LoudnessTarget::instance()->setLufs(
        LoudnessTarget::fromText(attributes.value(QStringLiteral("LoudnessTarget")).toString()));

    QList<BoardContent> boards;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isEndElement() && xml.name() == presetTag)
            break;
        if (xml.isStartElement() && xml.name() == midiTag) {
            for (const QString &command : MidiBindings::commands())
                selector->setCommandMidiBinding(command, MidiBindings::normalized(xml.attributes().value(command).toString()));
            continue;
        }
        if (!xml.isStartElement() || xml.name() != boardTag)
            continue;
        if (boards.size() < ProjectFile::maxBoards) {
            boards.append(readBoard(xml));
        } else {
            ++*skipped;
            xml.skipCurrentElement();
        }
    }
    // Read whole (or as far as the XML was whole), the boards replace those of the board area: the
    // one shown at once, the others in the turns of the event loop that follow. The reading took its
    // part of this turn: what the pads of the board shown build for it counts against the rest.
    PaintBudget::instance()->spend(reading.nsecsElapsed());
    selector->replaceBoards(boards);
}

} // namespace

bool ProjectFile::save(const BoardSelector *selector, const QString &path, QString *failedPart,
                       const ShowSettings &show)
{
    if (failedPart)
        failedPart->clear();
    QString failed;
    QByteArray content;
    QBuffer buffer(&content);
    buffer.open(QIODevice::WriteOnly);
    QXmlStreamWriter xml(&buffer);
    xml.setAutoFormatting(true);
    xml.setAutoFormattingIndent(4);
    xml.writeStartDocument();
    xml.writeStartElement(presetTag);
    xml.writeAttribute(QStringLiteral("Name"), QFileInfo(path).completeBaseName());
    xml.writeAttribute(QStringLiteral("SoundBoards"), QString::number(selector->boardCount()));
    const ShowSettings defaults;
    if (show.outputGainDb != defaults.outputGainDb)
        xml.writeAttribute(QStringLiteral("OutputGain"), decimalText(show.outputGainDb));
    if (show.stopAllFadeMs != defaults.stopAllFadeMs)
        xml.writeAttribute(QStringLiteral("StopAllFade"), QString::number(show.stopAllFadeMs));
    if (SoundButton::endWarningSeconds() != SoundButton::DefaultEndWarningSeconds)
        xml.writeAttribute(QStringLiteral("EndWarning"), QString::number(SoundButton::endWarningSeconds()));
    const QString loudnessTarget = LoudnessTarget::toText(LoudnessTarget::instance()->lufs());
    if (!loudnessTarget.isEmpty())
        xml.writeAttribute(QStringLiteral("LoudnessTarget"), loudnessTarget);
    const QMap<QString, QString> commandBindings = selector->commandMidiBindings();
    if (!commandBindings.isEmpty()) {
        xml.writeEmptyElement(midiTag);
        for (const QString &command : MidiBindings::commands()) {
            if (commandBindings.contains(command))
                xml.writeAttribute(command, commandBindings.value(command));
        }
    }
    for (int i = 0; i < selector->boardCount(); ++i) {
        if (const SoundBoard *board = selector->boardAt(i))
            writeBoard(xml, selector, i, board, &failed);
    }
    xml.writeEndElement(); // Preset
    xml.writeEndDocument();

    if (xml.hasError()) {
        if (failed.isEmpty())
            failed = QStringLiteral("the project");
        qCWarning(lcProject) << ">>> Unable to write project:" << path << "at" << failed;
        if (failedPart)
            *failedPart = failed;
        return false;
    }

    // The new content replaces the old file only once it is whole on disk: a full disk or a crash
    // halfway leaves the previous project byte for byte.
    QString reason;
    if (!writeFileAtomically(path, content, &reason, QIODevice::Text)) {
        qCWarning(lcProject) << ">>> Unable to write project:" << path << reason;
        return false;
    }
    qCDebug(lcProject) << ">>> XML project saved:" << path;
    return true;
}

bool ProjectFile::load(BoardSelector *selector, const QString &path, bool *boardsReplaced, int *boardsSkipped,
                       ShowSettings *show)
{
    if (boardsReplaced)
        *boardsReplaced = false;
    int skipped = 0;
    if (boardsSkipped)
        *boardsSkipped = 0;
    QElapsedTimer reading;
    reading.start();
    QFile file;
    if (!openRegularFile(file, path, QIODevice::Text)) {
        qCDebug(lcProject) << ">>> Unable to open project:" << path;
        return false;
    }
    if (file.size() > ProjectXmlLimits::maxFileSize) {
        qCWarning(lcProject) << ">>> Project file too large:" << path << file.size();
        return false;
    }
    const QByteArray content = file.readAll();
    file.close();
    QString why;
    if (!ProjectXmlLimits::check(content, &why)) {
        qCWarning(lcProject) << ">>> Project file refused:" << path << why;
        return false;
    }

    QXmlStreamReader xml(content);
    bool presetRead = false;
    while (!xml.atEnd()) {
        xml.readNext();
        // Only the first "Preset" counts; whatever follows it is read on to the end of the document.
        if (!presetRead && xml.isStartElement() && xml.name() == presetTag) {
            presetRead = true;
            if (boardsReplaced)
                *boardsReplaced = true;
            readPreset(xml, selector, &skipped, show, reading);
        }
    }
    if (boardsSkipped)
        *boardsSkipped = skipped;
    if (skipped > 0)
        qCWarning(lcProject) << ">>> Boards beyond the first" << maxBoards << "skipped:" << skipped << path;

    if (xml.hasError()) {
        qCDebug(lcProject) << ">>> XML load error:" << xml.errorString();
        return false;
    }
    qCDebug(lcProject) << ">>> XML project loaded:" << path;
    return true;
}
