#include "host/WidgetDialogs.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>

namespace carvelo {

namespace {

// Drops user input: clicks and keys held back while the window was busy were meant for a window
// that could not take them.
class DropUserInput : public QObject {
protected:
    bool eventFilter(QObject*, QEvent* event) override {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::ContextMenu:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TabletPress:
        case QEvent::TabletRelease:
        case QEvent::TabletMove:
            return true;
        default:
            return false;
        }
    }
};

// While a window is busy its user input is held back, and on X11 a close request from the desktop
// counts as user input. Behind a message box that request would be thrown away (a window blocked
// by a modal box takes no close), so what was held comes through first, the input dropped.
void deliverHeldRequests() {
    DropUserInput drop;
    QCoreApplication::instance()->installEventFilter(&drop);
    // Woken, the event loop reads what it holds even when nothing new has come in since.
    for (int round = 0; round < 2; ++round) {
        if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance())
            dispatcher->wakeUp();
        QCoreApplication::processEvents();
    }
    QCoreApplication::instance()->removeEventFilter(&drop);
}

} // namespace

WidgetDialogs::WidgetDialogs(const DriveTable& drives) : m_drives(drives) {}

QString WidgetDialogs::openFileDialog(QWidget* owner, const QString& title, const QString& filter,
                                      int) {
    const QStringList picked =
        QFileDialog::getOpenFileNames(owner, title, QString(), qtFilter(filter));
    // Files picked from several folders (recent files, a search) each keep their own folder.
    return m_drives.toDialogAnswer(picked);
}

QString WidgetDialogs::browseForFolder(QWidget* owner, const QString& title) {
    const QString chosen = QFileDialog::getExistingDirectory(owner, title, QDir::homePath(),
                                                             QFileDialog::ShowDirsOnly);
    if (chosen.isEmpty())
        return QString();
    QString lettered = m_drives.toLettered(chosen);
    // Only a drive root keeps its trailing backslash.
    while (lettered.endsWith(QLatin1Char('\\')) && !lettered.endsWith(QStringLiteral(":\\")))
        lettered.chop(1);
    return lettered;
}

int WidgetDialogs::showMessageBox(const QString& text, int flags, const QString& title) {
    deliverHeldRequests();
    QString shown = text;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QMessageBox box(QApplication::activeWindow());
    box.setWindowTitle(title);
    // File names may hold anything, markup included: they show as typed.
    box.setTextFormat(Qt::PlainText);
    box.setText(shown);
    const MessageLook shownLook = look(flags);
    box.setIcon(shownLook.icon);
    box.setStandardButtons(shownLook.buttons);
    const int answer = box.exec();
    if (shownLook.buttons == QMessageBox::Ok)
        return Msg::AnswerOk;
    return answer == QMessageBox::Yes ? Msg::AnswerYes : Msg::AnswerNo;
}

} // namespace carvelo
