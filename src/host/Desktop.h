#pragma once

#include "engine/HostError.h"

#include <QRect>
#include <QString>

class QWidget;

namespace carvelo {

// The desktop around the program: the shell that opens files and web addresses, the program's
// task-bar or dock entry, notifications, the window's call for attention, the screen, and the
// program's end.
class Desktop {
public:
    virtual ~Desktop() = default;

    virtual void shellOpen(const QString& file, const QString& workingFolder, int showCommand) = 0;
    virtual void openWebAddress(const QString& address) = 0;
    // Ends the program at once; the task bar's progress goes first.
    virtual void endProgram() = 0;

    // Sent, never waited for: without a desktop to show them, nothing happens.
    // The progress (0 to 1) the program's entry shows; visible false takes it away again.
    virtual void setTaskbarProgress(double fraction, bool visible) = 0;
    // One desktop notification from the program, with its icon; both texts are plain text.
    virtual void notify(const QString& summary, const QString& body) = 0;
    // The window asks for attention (task bars mark it) until the person turns to it.
    virtual void alertWindow(QWidget* window) = 0;

    // The primary screen's available area (without panels and docks) in twips, with its origin,
    // which is not 0,0 on every multi-monitor desktop.
    virtual QRect screenAreaTwips() = 0;

protected:
    Desktop() = default;
    Desktop(const Desktop&) = delete;
    Desktop& operator=(const Desktop&) = delete;
};

} // namespace carvelo
