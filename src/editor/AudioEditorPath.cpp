/*
 * Keeps one path in the application's settings, under a single key shared by loading, saving and
 * clearing.
 */
#include "editor/AudioEditorPath.h"

#include <QSettings>

namespace {
const QString editorKey = QStringLiteral("audio/editor");
}

QString loadAudioEditorPath()
{
    QSettings settings;
    // A missing key gives an empty string.
    return settings.value(editorKey).toString();
}

void saveAudioEditorPath(const QString &path)
{
    QSettings settings;
    settings.setValue(editorKey, path);
    settings.sync();
}

void clearAudioEditorPath()
{
    QSettings settings;
    settings.remove(editorKey);
    settings.sync();
}
