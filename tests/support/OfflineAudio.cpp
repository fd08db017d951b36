/*
 * Drives an audio engine by hand, block by block, and reads the event log file back for checks.
 */
#include "OfflineAudio.h"

#include <QCoreApplication>
#include <QFile>

#include "audio/AudioEngine.h"
#include "log/EventLog.h"

namespace kvdtest {

void renderOffline(AudioEngine *engine, int ms)
{
    const int block = engine->sampleRate() / 100;
    // Whole blocks only: 25 ms renders three blocks, so 30 ms pass.
    for (int done = 0; done < ms; done += 10) {
        engine->render(block);
        QCoreApplication::processEvents();
    }
}

QStringList eventLogMessages()
{
    QFile log(logFilePath());
    if (!log.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    QStringList lines;
    for (const QByteArray &line : log.readAll().split('\n')) {
        // Cuts only the field before the first tab; later tabs stay in the message.
        if (!line.isEmpty())
            lines << QString::fromUtf8(line).section(QLatin1Char('\t'), 1);
    }
    return lines;
}

} // namespace kvdtest
