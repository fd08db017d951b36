#include "project/ProjectFile.h"

#include <QColor>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QKeySequence>
#include <QSaveFile>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include "boards/BoardSelector.h"
#include "boards/SoundBoard.h"
#include "common/Logging.h"
#include "pads/SoundButton.h"
#include "playlists/Playlist.h"

// A project file (*.kvd) is UTF-8 XML with a declaration, indented by four spaces, no schema and no
// version field. Names are matched exactly, with case:
//
//   <Preset Name="Show" SoundBoards="2" EndWarning="8">  file base name; board count (informative);
//                                                       seconds of a pad's end warning, only when not 5
//     <Board Name="Intro" Rows="2" Columns="3" Color="#505050">
//       <Button Row="1" Column="1" FileName="/x/a.wav" Color="#ff0000" Shortcut="A" Loop="0"/>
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
// - Elements the reader does not know are skipped.

namespace {

const QString presetTag = QStringLiteral("Preset");
const QString boardTag = QStringLiteral("Board");
const QString buttonTag = QStringLiteral("Button");
const QString playlistTag = QStringLiteral("Playlist");
const QString entryTag = QStringLiteral("Entry");
const int maxPlaylistNumber = 100;
const int maxEndWarningSeconds = 3600;

int intAttribute(const QXmlStreamAttributes &attributes, const QString &name)
{
    return attributes.value(name).toInt(); // 0 when missing or not a number
}

QString colorText(const QColor &color)
{
    return color.isValid() ? color.name() : QStringLiteral("#ffffff");
}

void writeBoard(QXmlStreamWriter &xml, const BoardSelector *selector, int index, const SoundBoard *board)
{
    xml.writeStartElement(boardTag);
    xml.writeAttribute(QStringLiteral("Name"), selector->boardName(index));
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
                xml.writeAttribute(QStringLiteral("FileName"), pad->filePath());
            xml.writeAttribute(QStringLiteral("Color"), colorText(pad->color()));
            const int key = pad->shortcutKey();
            const QString shortcut = key == Qt::Key_unknown
                ? QString()
                : QKeySequence(key).toString(QKeySequence::PortableText);
            xml.writeAttribute(QStringLiteral("Shortcut"), shortcut);
            xml.writeAttribute(QStringLiteral("Loop"), pad->isLooping() ? QStringLiteral("1") : QStringLiteral("0"));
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
            xml.writeAttribute(QStringLiteral("FileName"), entry.fileName);
        }
        xml.writeEndElement(); // Playlist
    }
    xml.writeEndElement(); // Board
}

// Reads one pad's attributes into the pad at its cell, if the grid has one.
void readButton(QXmlStreamReader &xml, SoundBoard *board)
{
    const QXmlStreamAttributes attributes = xml.attributes();
    const int row = intAttribute(attributes, QStringLiteral("Row")) - 1;
    const int column = intAttribute(attributes, QStringLiteral("Column")) - 1;
    const QString path = attributes.value(QStringLiteral("FileName")).toString();
    const QString color = attributes.value(QStringLiteral("Color")).toString();
    const QString shortcut = attributes.value(QStringLiteral("Shortcut")).toString();
    const bool loop = intAttribute(attributes, QStringLiteral("Loop")) != 0;
    qCDebug(lcProject) << ">>> XML Button:" << row << column << path << color;

    SoundButton *pad = board ? board->buttonAt(row, column) : nullptr;
    if (!pad)
        return;
    if (!path.isEmpty())
        pad->setSource(path);
    if (!color.isEmpty() && QColor(color).isValid())
        pad->setColor(QColor(color));
    if (!shortcut.isEmpty()) {
        const QKeySequence sequence(shortcut, QKeySequence::NativeText);
        if (!sequence.isEmpty())
            pad->setShortcutKey(int(sequence[0].key()));
    }
    pad->setLoop(loop);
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
            entry.fileName = entryAttributes.value(QStringLiteral("FileName")).toString();
            playlist.entries.append(entry);
            qCDebug(lcProject) << ">>> XML Playlist Entry:"
                     << QStringLiteral("P%1/%2").arg(number).arg(entry.position) << "row =" << entry.row
                     << "column =" << entry.column << entry.fileName;
        }
    }
}

// Builds one board from its "Board" element, up to its end tag.
void readBoard(QXmlStreamReader &xml, BoardSelector *selector)
{
    const QXmlStreamAttributes attributes = xml.attributes();
    const QString name = attributes.value(QStringLiteral("Name")).toString();
    const int rows = intAttribute(attributes, QStringLiteral("Rows"));
    const int columns = intAttribute(attributes, QStringLiteral("Columns"));
    const QString colorName = attributes.value(QStringLiteral("Color")).toString();
    qCDebug(lcProject) << ">>> XML Board:" << name << "rows:" << rows << "columns:" << columns << "color:" << colorName;

    selector->addBoard(name);
    const int index = selector->boardCount() - 1;
    SoundBoard *board = selector->boardAt(index);
    if (board) {
        const QColor color(colorName);
        if (color.isValid()) {
            board->setBoardColor(color);
            selector->setBoardTabColor(index, color);
        }
        board->ensureGridSize(rows, columns);
    }

    QList<Playlist> playlists;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isEndElement() && xml.name() == boardTag)
            break;
        if (!xml.isStartElement())
            continue;
        if (xml.name() == buttonTag)
            readButton(xml, board);
        else if (xml.name() == playlistTag)
            readPlaylist(xml, playlists);
    }

    if (!board)
        return;
    board->setPlaylists(playlists);
    qCDebug(lcProject) << ">>> PLAYLISTS RESTORED:" << playlists.size();
    for (int i = 0; i < playlists.size(); ++i)
        qCDebug(lcProject) << "Playlist" << i + 1 << "entries =" << playlists.at(i).entries.size()
                 << "crossfade =" << playlists.at(i).crossfade;
}

// Replaces the boards with those of the "Preset" element, up to its end tag.
void readPreset(QXmlStreamReader &xml, BoardSelector *selector)
{
    const QXmlStreamAttributes attributes = xml.attributes();
    qCDebug(lcProject) << ">>> XML Preset:" << attributes.value(QStringLiteral("Name")).toString()
             << "boards:" << intAttribute(attributes, QStringLiteral("SoundBoards"));
    while (selector->boardCount() > 0)
        selector->removeBoardWithoutConfirmation(1);
    // A project without the setting has the default; a value that is no number of seconds too.
    bool warningOk = false;
    const int endWarning = attributes.value(QStringLiteral("EndWarning")).toInt(&warningOk);
    SoundButton::setEndWarningSeconds(warningOk && endWarning >= 0 && endWarning <= maxEndWarningSeconds
                                          ? endWarning
                                          : SoundButton::DefaultEndWarningSeconds);

    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isEndElement() && xml.name() == presetTag)
            break;
        if (xml.isStartElement() && xml.name() == boardTag)
            readBoard(xml, selector);
    }
}

} // namespace

bool ProjectFile::save(const BoardSelector *selector, const QString &path)
{
    // The new content goes to a temporary file that replaces the old one only when it is complete:
    // a full disk or a crash halfway leaves the previous project whole.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text)) {
        qCDebug(lcProject) << ">>> Unable to open project for XML save:" << path << file.errorString();
        return false;
    }

    QXmlStreamWriter xml(&file);
    xml.setAutoFormatting(true);
    xml.setAutoFormattingIndent(4);
    xml.writeStartDocument();
    xml.writeStartElement(presetTag);
    xml.writeAttribute(QStringLiteral("Name"), QFileInfo(path).completeBaseName());
    xml.writeAttribute(QStringLiteral("SoundBoards"), QString::number(selector->boardCount()));
    if (SoundButton::endWarningSeconds() != SoundButton::DefaultEndWarningSeconds)
        xml.writeAttribute(QStringLiteral("EndWarning"), QString::number(SoundButton::endWarningSeconds()));
    for (int i = 0; i < selector->boardCount(); ++i) {
        if (const SoundBoard *board = selector->boardAt(i))
            writeBoard(xml, selector, i, board);
    }
    xml.writeEndElement(); // Preset
    xml.writeEndDocument();

    if (xml.hasError()) {
        file.cancelWriting(); // the temporary file is removed, the old one stays
        qCDebug(lcProject) << ">>> Unable to write project:" << path << file.errorString();
        return false;
    }
    if (!file.commit()) {
        qCDebug(lcProject) << ">>> Unable to write project:" << path << file.errorString();
        return false;
    }
    qCDebug(lcProject) << ">>> XML project saved:" << path;
    return true;
}

bool ProjectFile::load(BoardSelector *selector, const QString &path, bool *boardsReplaced)
{
    if (boardsReplaced)
        *boardsReplaced = false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        qCDebug(lcProject) << ">>> Unable to open project:" << path;
        return false;
    }

    QXmlStreamReader xml(&file);
    bool presetRead = false;
    while (!xml.atEnd()) {
        xml.readNext();
        // Only the first "Preset" counts; whatever follows it is read on to the end of the document.
        if (!presetRead && xml.isStartElement() && xml.name() == presetTag) {
            presetRead = true;
            if (boardsReplaced)
                *boardsReplaced = true;
            readPreset(xml, selector);
        }
    }
    file.close();

    if (xml.hasError()) {
        qCDebug(lcProject) << ">>> XML load error:" << xml.errorString();
        return false;
    }
    qCDebug(lcProject) << ">>> XML project loaded:" << path;
    return true;
}
