#pragma once

#include "common/CommandWindow.h"

class QWidget;

namespace carvelo {

// Every control of the main window in one table: object name, kind, parent, position and size
// in twips, and caption. build() creates them in the table's order (which is also their order
// among their siblings) and fills in the window's control set.
class ControlTable {
public:
    enum class Kind {
        Frame,
        Option,
        PushButton,
        TextBox,
        DrivePicker,
        ListView,
        ProgressBar,
        Label
    };

    struct Row {
        const char* name;
        Kind kind;
        const char* parent; // "Form1" is the window itself
        int left;
        int top;
        int width;
        int height;
        const char* caption; // nullptr: the control shows no caption
        void (*bind)(MainWindowControls&, QWidget*);
    };

    static void build(QWidget& window, MainWindowControls& controls);
};

} // namespace carvelo
