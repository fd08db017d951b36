#include "app/LoadProgressBar.h"

#include "audio/AudioEngine.h"

LoadProgressBar::LoadProgressBar(AudioEngine *engine, QWidget *parent)
    : QProgressBar(parent)
{
    setObjectName(QStringLiteral("loadProgress"));
    setTextVisible(true);
    setMaximumWidth(220);
    //: Files of the project decoded so far, of all to decode.
    setFormat(tr("Loading %v / %m"));
    hide();
    if (engine) {
        connect(engine, &AudioEngine::loadProgressChanged, this, &LoadProgressBar::showProgress);
        showProgress(engine->pendingLoads(), engine->pendingLoads());
    }
}

void LoadProgressBar::showProgress(int pending, int total)
{
    if (pending <= 0) {
        hide();
        return;
    }
    // A new value is drawn with the next paint of the window, not at once: QProgressBar paints itself
    // on every new value, and a project whose decodes are known from the cache reports a thousand of
    // them in one go.
    setUpdatesEnabled(false);
    setRange(0, total);
    setValue(total - pending);
    setUpdatesEnabled(true);
    setToolTip(tr("%n file(s) still to decode", nullptr, pending));
    show();
}
