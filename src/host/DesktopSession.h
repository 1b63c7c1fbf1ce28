#pragma once

#include "host/Desktop.h"
#include "host/DesktopSignals.h"
#include "host/DriveLetters.h"

namespace carvelo {

// The program's place on the desktop: the file manager and the browser it hands files and
// addresses to, the task-bar progress and notifications (over DesktopSignals), the window's call
// for attention, the primary screen, and the program's end.
class DesktopSession : public Desktop {
public:
    explicit DesktopSession(DriveLetters& drives);

    void shellOpen(const QString& file, const QString& workingFolder, int showCommand) override;
    void openWebAddress(const QString& address) override;
    void endProgram() override;

    void setTaskbarProgress(double fraction, bool visible) override;
    void notify(const QString& summary, const QString& body) override;
    void alertWindow(QWidget* window) override;

    QRect screenAreaTwips() override;

private:
    DriveLetters& m_drives;
    DesktopSignals m_signals;
};

} // namespace carvelo
