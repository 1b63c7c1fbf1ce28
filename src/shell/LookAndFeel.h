#pragma once

#include "host/DriveLetters.h"
#include "host/FileQueries.h"
#include "shell/SkinEngine.h"

#include <QColor>

class QWidget;

namespace carvelo {

class MainWindow;

// The skin and the pointer feedback of the main window.
class LookAndFeel {
public:
    LookAndFeel(DriveLetters& drives, FileQueries& files, MainWindow& window);

    // With the skin file beside the program: the button-face colour on the window and on its
    // option buttons, check boxes, frames and labels, then the skin engine. Without it, nothing.
    void ApplySkin();
    // The pointer moved over one of the window's hover areas: the hand over push buttons, the
    // default pointer elsewhere, and no change at all while the hourglass shows.
    void pointerMoved(QWidget* area);

    // The colour of button faces in the desktop's palette.
    static QColor buttonFace();

private:
    DriveLetters& m_drives;
    FileQueries& m_files;
    MainWindow& m_window;
    SkinEngine m_skin;
};

} // namespace carvelo
