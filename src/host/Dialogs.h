#pragma once

#include "engine/HostError.h"

#include <QMessageBox>
#include <QString>

class QWidget;

namespace carvelo {

// Message-box flags and answers.
namespace Msg {
constexpr int Ok = 0;
constexpr int YesNo = 4;
constexpr int Warning = 48;
constexpr int AnswerOk = 1;
constexpr int AnswerYes = 6;
constexpr int AnswerNo = 7;
} // namespace Msg

// What a message box shows for its flags: the icon and the buttons.
struct MessageLook {
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons = QMessageBox::Ok;
};

// The modal boxes the program asks the person with. Message boxes are logged under carvelo.ui
// before they show.
class Dialogs {
public:
    virtual ~Dialogs() = default;

    int messageBox(const QString& text, int flags, const QString& title = QString());
    // Multiple-selection file dialog; the answer in the classic form: one full path, or the
    // folder followed by the names, separated by NUL characters; empty on cancel.
    virtual QString openFileDialog(QWidget* owner, const QString& title, const QString& filter,
                                   int flags) = 0;
    // Modal folder browser; the chosen folder lettered (a backslash only after a drive root),
    // or empty on cancel.
    virtual QString browseForFolder(QWidget* owner, const QString& title) = 0;

    // The icon and the buttons a message box with these flags shows.
    static MessageLook look(int flags);
    // The file dialog's classic filter ("All Files (*.*)|*.*|") in Qt's form ("All Files (*)").
    static QString qtFilter(const QString& classic);

    // The program's default message-box title.
    static QString defaultTitle() { return QStringLiteral("Carvelo"); }

protected:
    Dialogs() = default;
    Dialogs(const Dialogs&) = delete;
    Dialogs& operator=(const Dialogs&) = delete;

    virtual int showMessageBox(const QString& text, int flags, const QString& title) = 0;
};

} // namespace carvelo
