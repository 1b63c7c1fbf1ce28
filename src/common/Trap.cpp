/*
 * Builds the report text from the step's description, the handler name and the step number, and
 * shows it as a warning after counting it and running the before-report hook.
 */
#include "common/Trap.h"

namespace carvelo {

QString Trap::composeReport(const QString& description, const QString& handler, int line) {
    return description + QStringLiteral("\r\n") + QStringLiteral("in Pellago11/7/2013.Form1.") +
           handler + QStringLiteral(" ") + QStringLiteral("at line ") + QString::number(line) +
           QStringLiteral("\r\r") + QStringLiteral("Please email screenshot of this message to ") +
           QStringLiteral(CARVELO_SUPPORT_EMAIL);
}

void Trap::report(const QString& description, int line) {
    ++m_reports;
    if (m_beforeReport)
        m_beforeReport();
    m_dialogs.messageBox(composeReport(description, m_handler, line), Msg::Warning, reportTitle());
}

} // namespace carvelo
