/*
 * Builds a whole show for a test: tone files and a project XML are written first, then a real main
 * window opens the project, and the accessors reach into that window's widgets by type, object
 * name or menu text. The window is declared after the sandbox and the prompt recorder, so it is
 * destroyed before them and still has both while closing. Pads are looked up anew on each call;
 * the fixture keeps no pointer to them.
 */
#include "ShowFixture.h"

#include <QAction>
#include <QFile>
#include <QMenu>
#include <QToolButton>

#include "WavWriter.h"
#include "app/MainWindow.h"
#include "boards/BoardSelector.h"
#include "boards/SoundBoard.h"
#include "log/EventLog.h"
#include "pads/SoundButton.h"

namespace kvdtest {

ShowFixture::ShowFixture(int toneMs, const QString &extraButton, const QString &extraPreset)
{
    const QString audio = m_sandbox.appData() + QStringLiteral("/audio");
    QStringList tones;
    for (int i = 0; i < 6; ++i) {
        const QString path = QStringLiteral("%1/tone%2.wav").arg(audio).arg(i);
        m_sandbox.writeFile(QStringLiteral("audio/tone%1.wav").arg(i), QByteArray());
        writeWav(path, sine(330 + 110 * i, toneMs, 0.5));
        tones << path;
    }
    // `tone` picks the file, the colour and the key together: 2 gives tone2.wav, 30c050 and C. Row
    // and Column count from 1 in the file, from 0 in pad().
    const auto button = [&](int row, int column, int tone, const QString &extra) {
        return QStringLiteral("    <Button Row=\"%1\" Column=\"%2\" FileName=\"%3\" Color=\"#%4\" Shortcut=\"%5\" Loop=\"0\"%6/>\n")
            .arg(row).arg(column).arg(tones.at(tone))
            .arg(QStringLiteral("ff4020,20a0ff,30c050,c040c0,e0c020,808080").split(QLatin1Char(',')).at(tone))
            .arg(QChar(QLatin1Char('A' + tone)))
            .arg(extra.isEmpty() ? QString() : QStringLiteral(" ") + extra);
    };
    QString xml = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Preset Name=\"Show\" SoundBoards=\"2\">\n");
    xml += extraPreset;
    xml += QStringLiteral("  <Board Name=\"One\" Rows=\"2\" Columns=\"2\" Color=\"#ffffff\">\n");
    xml += button(1, 1, 0, extraButton) + button(1, 2, 1, QString()) + button(2, 1, 2, QString()) + button(2, 2, 3, QString());
    xml += QStringLiteral("  </Board>\n  <Board Name=\"Two\" Rows=\"1\" Columns=\"2\" Color=\"#ffffff\">\n");
    xml += button(1, 1, 4, QString()) + button(1, 2, 5, QString());
    xml += QStringLiteral("  </Board>\n</Preset>\n");
    m_sandbox.writeFile(QStringLiteral("Kavadeck/presets/Show.kvd"), xml.toUtf8());

    m_window = std::make_unique<MainWindow>();
    m_window->show();
    m_opened = m_window->openProjectByName(QStringLiteral("Show"));
}

// Defined here, where MainWindow is a complete type, as the unique_ptr needs to delete it.
ShowFixture::~ShowFixture() = default;

bool ShowFixture::opened() const { return m_opened; }

QString ShowFixture::projectPath() const
{
    return m_sandbox.presetsFolder() + QStringLiteral("/Show.kvd");
}

SoundButton *ShowFixture::pad(int board, int row, int column) const
{
    BoardSelector *selector = m_window->findChild<BoardSelector *>();
    SoundBoard *b = selector ? selector->boardAt(board) : nullptr;
    return b ? b->buttonAt(row, column) : nullptr;
}

void ShowFixture::setDeskLocked(bool locked)
{
    QMenu *menu = m_window->findChild<QToolButton *>(QStringLiteral("settings"))->menu();
    for (QAction *action : menu->actions()) {
        // trigger() flips a checkable action, so it runs only when the state differs; asking twice
        // for the same state changes nothing the second time.
        if (action->text() == QLatin1String("Lock Desk") && action->isChecked() != locked)
            action->trigger();
    }
}

bool ShowFixture::anyPad(const std::function<bool(const SoundButton *)> &test) const
{
    BoardSelector *selector = m_window->findChild<BoardSelector *>();
    for (int b = 0; b < selector->boardCount(); ++b) {
        SoundBoard *board = selector->boardAt(b);
        for (int r = 0; r < board->rowCount(); ++r)
            for (int c = 0; c < board->columnCount(); ++c)
                if (test(board->buttonAt(r, c)))
                    return true;
    }
    return false;
}

bool ShowFixture::anyPlaying() const
{
    return anyPad([](const SoundButton *pad) { return pad->isPlaying(); });
}

bool ShowFixture::allLoaded() const
{
    // A pad counts as loaded once its duration is above 0; one pad without it is enough for false.
    return !anyPad([](const SoundButton *pad) { return pad->durationMs() <= 0; });
}

QString ShowFixture::logText() const
{
    // Read afresh on each call; a log that cannot be opened reads as empty.
    QFile log(logFilePath());
    return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
}

} // namespace kvdtest
