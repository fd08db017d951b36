#pragma once

#include <QLoggingCategory>

// The engine's diagnostic lines ("kavadeck.audio"), to be silenced or selected with QT_LOGGING_RULES.
Q_DECLARE_LOGGING_CATEGORY(lcAudio)
