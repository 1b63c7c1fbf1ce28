#include "shell/LookAndFeel.h"

#include "shell/MainWindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSet>
#include <QTreeView>

#include <cstdio>

namespace carvelo {

namespace {

// The window's controls, in the order the window created them.
QList<QWidget*> controlsInOrder(MainWindow& window) {
    const MainWindowControls& c = window.controls();
    QSet<QWidget*> named;
    for (QWidget* widget : std::initializer_list<QWidget*>{
             c.Frame3,           c.Option1,     c.Option2,     c.PushButton1, c.ProgressBar1,
             c.fraComputerToUSB, c.Text3,       c.Combo3,      c.Option3,     c.Option4,
             c.ListView1,        c.PushButton5, c.PushButton4, c.PushButton6, c.PushButton3,
             c.fraUSBToComputer, c.Text2,       c.Combo1,      c.Combo2,      c.Text1,
             c.PushButton2})
        named.insert(widget);
    for (QLabel* label : c.Label1)
        named.insert(label);
    QList<QWidget*> ordered;
    // Depth first in creation order is the order of the window's control list.
    for (QWidget* widget : window.findChildren<QWidget*>()) {
        if (named.contains(widget))
            ordered.append(widget);
    }
    return ordered;
}

} // namespace

LookAndFeel::LookAndFeel(DriveLetters& drives, FileQueries& files, MainWindow& window)
    : m_drives(drives), m_files(files), m_window(window), m_skin(drives, files) {}

QColor LookAndFeel::buttonFace() {
    return QGuiApplication::palette().color(QPalette::Active, QPalette::Button);
}

void LookAndFeel::ApplySkin() {
    // The skin lies in the x folder beside the program.
    const QString path = m_drives.applicationPath() + QStringLiteral("\\x\\o.cjs");
    // Only an ordinary file counts (not hidden, not system, not a folder).
    QStringList found;
    try {
        found = m_files.listDirectory(path, 0, 1);
    } catch (const HostError& error) {
        // A folder that cannot be read holds no skin we could use; start-up goes on.
        std::fprintf(stderr, "carvelo: skin folder not readable: %s\n",
                     qPrintable(error.description()));
    }
    if (found.isEmpty())
        return;
    // The button-face colour on the window, then on the kinds of control that show the window's
    // background; push buttons, text boxes, lists and the progress bar keep theirs.
    const QColor face = buttonFace();
    MainWindow::setBackground(&m_window, face);
    for (QWidget* control : controlsInOrder(m_window)) {
        if (qobject_cast<QRadioButton*>(control) || qobject_cast<QCheckBox*>(control) ||
            qobject_cast<QGroupBox*>(control) || qobject_cast<QLabel*>(control))
            MainWindow::setBackground(control, face);
    }
    // Then the skin itself: its window rules on the window, its control rules on the controls
    // and on the dialogs the window opens. A skin the engine cannot use leaves the window as it
    // is now.
    m_skin.LoadSkin(path, QString());
    m_skin.setApplyOptions(m_skin.ApplyOptions() | SkinEngine::ApplyToOwnedWindows);
    m_skin.setApplyFrame(true);
    m_skin.setApplyControls(true);
    m_skin.ApplyWindow(m_window);
}

void LookAndFeel::pointerMoved(QWidget* area) {
    // The hourglass of a busy command is never replaced.
    if (m_window.mousePointer() == MousePointer::Hourglass)
        return;
    // Set on every movement, even when it already holds the value.
    m_window.setMousePointer(qobject_cast<QPushButton*>(area) ? MousePointer::Hand
                                                              : MousePointer::Default);
}

} // namespace carvelo
