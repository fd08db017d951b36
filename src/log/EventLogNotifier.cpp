/*
 * Holds the process's one notifier, built on the first instance() call.
 */
#include "log/EventLogNotifier.h"

EventLogNotifier *EventLogNotifier::instance()
{
    static EventLogNotifier notifier;
    return &notifier;
}
