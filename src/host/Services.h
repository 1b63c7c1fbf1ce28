#pragma once

#include "host/Clock.h"
#include "host/Desktop.h"
#include "host/Dialogs.h"
#include "host/DriveLetters.h"
#include "host/EventLoop.h"
#include "host/FileCopies.h"
#include "host/FileQueries.h"
#include "host/Pictures.h"
#include "host/Settings.h"

namespace carvelo {

// Every operating-system service the program uses, as the main window receives them; it hands
// each part of the program only the ones that part uses.
struct Services {
    DriveLetters& drives;
    FileQueries& files;
    FileCopies& copies;
    Dialogs& dialogs;
    Settings& settings;
    Desktop& desktop;
    EventLoop& events;
    Clock& clock;
    Pictures& pictures;
};

} // namespace carvelo
