#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

#include "PromptRecorder.h"
#include "Sandbox.h"

class MainWindow;
class SoundButton;

namespace kvdtest {

// A small show in a sandbox: a project "Show" of two boards ("One" 2x2, "Two" 1x2) whose pads hold
// short tones, written to the project folder and opened in a real main window. `extraButton` is put
// into the first Button element of board One (for example a MIDI binding), `extraPreset` as the first
// child of the Preset element.
class ShowFixture
{
public:
    explicit ShowFixture(int toneMs = 3000, const QString &extraButton = QString(), const QString &extraPreset = QString());
    ~ShowFixture();

    bool opened() const;
    MainWindow *window() const { return m_window.get(); }
    SoundButton *pad(int board, int row, int column) const; // 0-based
    void setDeskLocked(bool locked);
    bool anyPlaying() const;
    bool allLoaded() const; // every pad knows its length
    QString logText() const; // the event log so far
    QString projectPath() const;
    PromptRecorder &prompts() { return m_prompts; }

private:
    bool anyPad(const std::function<bool(const SoundButton *)> &test) const;

    Sandbox m_sandbox;
    PromptRecorder m_prompts;
    std::unique_ptr<MainWindow> m_window;
    bool m_opened = false;
};

} // namespace kvdtest
