#pragma once

#include <QWidget>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QTreeView;

namespace carvelo {

class RunGuard;
class TransferListModel;

// The window's pointer settings.
namespace MousePointer {
constexpr int Default = 0;
constexpr int Hourglass = 11;
// The hand image over push buttons; the default pointer while the image is missing.
constexpr int Hand = 99;
} // namespace MousePointer

// The controls of the main window. Each member is named as its control's object name, so code
// and findChild name a control alike.
struct MainWindowControls {
    QGroupBox* Frame3 = nullptr;
    QRadioButton* Option1 = nullptr;
    QRadioButton* Option2 = nullptr;
    QPushButton* PushButton1 = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
    QGroupBox* fraComputerToUSB = nullptr;
    QLineEdit* Text3 = nullptr;
    QComboBox* Combo3 = nullptr;
    QRadioButton* Option3 = nullptr;
    QRadioButton* Option4 = nullptr;
    QTreeView* ListView1 = nullptr;
    QPushButton* PushButton5 = nullptr;
    QPushButton* PushButton4 = nullptr;
    QPushButton* PushButton6 = nullptr;
    QPushButton* PushButton3 = nullptr;
    QGroupBox* fraUSBToComputer = nullptr;
    QLineEdit* Text2 = nullptr;
    QComboBox* Combo1 = nullptr;
    QComboBox* Combo2 = nullptr;
    QLineEdit* Text1 = nullptr;
    QPushButton* PushButton2 = nullptr;
    QLabel* Label1[5] = {};
};

// What the commands (copy, list, welcome) may use of the main window: its controls, which are
// the program's shared state, the transfer list, and the few window services they need. The
// main window implements it; the commands never see the window's own class.
class CommandWindow {
public:
    virtual ~CommandWindow() = default;

    virtual const MainWindowControls& controls() const = 0;
    virtual TransferListModel& transferList() = 0;
    // The widget that owns the dialogs a command opens.
    virtual QWidget* dialogOwner() = 0;

    // One of the MousePointer settings.
    virtual int mousePointer() const = 0;
    virtual void setMousePointer(int value) = 0;
    // What a copy run holds while it runs: the running flag, the held close, the hourglass.
    virtual RunGuard& runGuard() = 0;
    // Whether the window is the one the person works in (the desktop's active window).
    virtual bool windowIsActive() const = 0;
};

} // namespace carvelo
