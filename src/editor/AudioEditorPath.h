#pragma once

#include <QString>

// The external audio editor's program path, the one setting the program keeps outside its projects
// ("audio/editor" in the application's settings store). Each call opens the store for that one access,
// so a change made in the editor dialog is seen by the next "Edit file" at once.

// The stored path; empty when none is stored.
QString loadAudioEditorPath();
// Stores the path (an empty one too) and writes it through.
void saveAudioEditorPath(const QString &path);
// Removes the stored path and writes the removal through.
void clearAudioEditorPath();
