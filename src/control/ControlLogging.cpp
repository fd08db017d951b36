/*
 * Defines the category object behind lcControl, under the name that logging rules match.
 */
#include "control/ControlLogging.h"

Q_LOGGING_CATEGORY(lcControl, "kavadeck.control")
