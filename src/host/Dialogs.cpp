#include "host/Dialogs.h"

#include "host/UiLog.h"

namespace carvelo {

int Dialogs::messageBox(const QString& text, int flags, const QString& title) {
    const QString shownTitle = title.isEmpty() ? defaultTitle() : title;
    // One line per box: line breaks of any kind written as \n.
    QString flat = text;
    flat.replace(QStringLiteral("\r\n"), QStringLiteral("\\n"));
    flat.replace(QLatin1Char('\r'), QStringLiteral("\\n"));
    flat.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    qCInfo(carveloUi).noquote() << shownTitle + QStringLiteral(": ") + flat;
    return showMessageBox(text, flags, shownTitle);
}

} // namespace carvelo
