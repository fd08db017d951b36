#pragma once

#include <QLoggingCategory>

// Diagnostics of the control from outside: MIDI, OSC, the web remote, the single-instance guard.
Q_DECLARE_LOGGING_CATEGORY(lcControl)
