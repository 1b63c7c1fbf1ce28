/*
 * Turns message-box flags and classic file filters into Qt's forms, and logs each message box as
 * one line before the subclass's showMessageBox shows the unchanged text.
 */
#include "host/Dialogs.h"

#include "host/UiLog.h"

#include <QStringList>

namespace carvelo {

int Dialogs::messageBox(const QString& text, int flags, const QString& title) {
    const QString shownTitle = title.isEmpty() ? defaultTitle() : title;
    // One line per box: line breaks of any kind written as \n.
    QString flat = text;
    // The pair is replaced first so "\r\n" becomes one \n, not two.
    flat.replace(QStringLiteral("\r\n"), QStringLiteral("\\n"));
    flat.replace(QLatin1Char('\r'), QStringLiteral("\\n"));
    flat.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    qCInfo(carveloUi).noquote() << shownTitle + QStringLiteral(": ") + flat;
    return showMessageBox(text, flags, shownTitle);
}

MessageLook Dialogs::look(int flags) {
    MessageLook look;
    // Icon and buttons come from separate bit fields: flags 52 gives 52 & 0x30 = 48, a warning,
    // and 52 & 0x7 = 4, Yes and No; other values keep the defaults.
    if ((flags & 0x30) == Msg::Warning)
        look.icon = QMessageBox::Warning;
    if ((flags & 0x7) == Msg::YesNo)
        look.buttons = QMessageBox::Yes | QMessageBox::No;
    return look;
}

// "*.*" stands for every name here, with or without a dot.
QString Dialogs::qtFilter(const QString& classic) {
    const QStringList parts = classic.split(QLatin1Char('|'));
    QStringList filters;
    // Parts come as name and patterns pairs, and the bound drops the empty part after a trailing
    // "|": "Text (*.txt)|*.txt;*.log|All Files (*.*)|*.*|" gives "Text (*.txt *.log);;All Files
    // (*)".
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts[i + 1];
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        patterns.replace(QStringLiteral("*.*"), QStringLiteral("*"));
        QString name = parts[i];
        // The name's own bracketed patterns are cut so they do not show twice.
        const qsizetype open = name.indexOf(QLatin1Char('('));
        if (open >= 0)
            name = name.left(open).trimmed();
        filters.append(name + QStringLiteral(" (") + patterns + QLatin1Char(')'));
    }
    return filters.join(QStringLiteral(";;"));
}

} // namespace carvelo
