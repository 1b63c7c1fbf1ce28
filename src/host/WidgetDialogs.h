#pragma once

#include "host/Dialogs.h"
#include "host/DriveTable.h"

namespace carvelo {

// The dialogs as Qt widgets: message boxes, the file dialog and the folder browser, with their
// answers in lettered paths.
class WidgetDialogs : public Dialogs {
public:
    explicit WidgetDialogs(const DriveTable& drives);

    QString openFileDialog(QWidget* owner, const QString& title, const QString& filter,
                           int flags) override;
    QString browseForFolder(QWidget* owner, const QString& title) override;

protected:
    int showMessageBox(const QString& text, int flags, const QString& title) override;

private:
    const DriveTable& m_drives;
};

} // namespace carvelo
