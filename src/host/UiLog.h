#pragma once

#include <QLoggingCategory>

// Every message box and error report is logged here; QT_LOGGING_RULES="carvelo.*=true" shows it.
Q_DECLARE_LOGGING_CATEGORY(carveloUi)
