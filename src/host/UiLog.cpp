/*
 * Defines the carvelo.ui category; below warnings, messages stay hidden unless logging rules
 * enable them.
 */
#include "host/UiLog.h"

Q_LOGGING_CATEGORY(carveloUi, "carvelo.ui", QtWarningMsg)
