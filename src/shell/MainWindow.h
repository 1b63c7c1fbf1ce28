#pragma once

#include "common/CommandWindow.h"
#include "common/RunGuard.h"
#include "host/Services.h"

#include <QCursor>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace carvelo {

class CopyCommands;
class DrivePickers;
class ListCommands;
class LookAndFeel;
class Splash;

// The program's one working window. Its controls are the program's shared state; the handlers
// of each subsystem read and write them here.
class MainWindow : public QWidget, public CommandWindow {
    Q_OBJECT
public:
    explicit MainWindow(const Services& services, QWidget* parent = nullptr);
    ~MainWindow() override;

    // The start-up sequence; runs once before the window is first shown.
    void Form_Load();
    // True once the skin, the icon and the hand pointer that Form_Load queued are in place.
    bool decorated() const { return m_decorated; }

    const MainWindowControls& controls() const override { return m_controls; }
    TransferListModel& transferList() override { return *m_transferList; }
    QWidget* dialogOwner() override { return this; }

    // One of the MousePointer settings.
    int mousePointer() const override { return m_mousePointer; }
    void setMousePointer(int value) override;
    const std::optional<QCursor>& handPointer() const { return m_handPointer; }

    // The entry lists behind the drive pickers' lines.
    const QStringList& sourceCardEntries() const;
    const QStringList& hardDriveEntries() const;
    const QStringList& targetCardEntries() const;

    // Event handlers, named control, underscore, event.
    void Option1_Click();
    void Option2_Click();
    void Option3_Click();
    void Option4_Click();

    // Client height for an outer window height, both in twips.
    static int clientHeightForOuter(int outerTwips);
    // The window's outer height in twips, title bar and borders included.
    int outerHeightTwips() const;
    void setOuterHeightTwips(int twips);

    RunGuard& runGuard() override { return m_runGuard; }
    bool windowIsActive() const override { return isActiveWindow(); }

    static int toPixels(int twips);
    // Fills a control's background with one colour.
    static void setBackground(QWidget* widget, const QColor& colour);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void createControls();
    void setTabOrderByIndex();
    void connectHandlers();
    void decorate();
    void loadHandPointer();
    void restoreDirection();
    bool isTabStop(QWidget* control) const;
    void showPointer();
    void showBusyOverControls(bool busy);

    Services m_services;
    MainWindowControls m_controls;
    TransferListModel* m_transferList = nullptr;
    std::vector<QWidget*> m_tabOrder; // the focusable controls by tab index
    int m_mousePointer = MousePointer::Default;
    // Controls with a pointer of their own (the text boxes' I-beam), kept while the hourglass
    // covers them.
    std::vector<std::pair<QPointer<QWidget>, QCursor>> m_ownPointers;
    int m_outerHeightTwips = 0;
    std::optional<QCursor> m_handPointer;
    bool m_decorated = false;
    RunGuard m_runGuard;

    std::unique_ptr<LookAndFeel> m_look;
    std::unique_ptr<ListCommands> m_list;
    std::unique_ptr<CopyCommands> m_copy;
    std::unique_ptr<DrivePickers> m_pickers;
    std::unique_ptr<Splash> m_splash;
};

} // namespace carvelo
