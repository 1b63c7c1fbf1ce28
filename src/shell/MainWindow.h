#pragma once

#include "host/Host.h"

#include <QCursor>
#include <QStringList>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QTreeView;

namespace carvelo {

class CopyCommands;
class ListCommands;
class LookAndFeel;
class Splash;
class TransferListModel;

// The controls of the main window, named as the program's documents name them.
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

// The program's one working window. Its controls are the program's shared state; the handlers
// of each subsystem read and write them here.
class MainWindow : public QWidget {
    Q_OBJECT
public:
    explicit MainWindow(Host& host, QWidget* parent = nullptr);
    ~MainWindow() override;

    // The start-up sequence; runs once before the window is first shown.
    void Form_Load();

    const MainWindowControls& controls() const { return m_controls; }
    TransferListModel& transferList() { return *m_transferList; }

    // Pointer setting: 0 default, 11 hourglass, 99 the hand over push buttons.
    int mousePointer() const { return m_mousePointer; }
    void setMousePointer(int value);
    const std::optional<QCursor>& handPointer() const { return m_handPointer; }

    const QStringList& sourceCardEntries() const { return m_sourceCardEntries; }
    const QStringList& hardDriveEntries() const { return m_hardDriveEntries; }
    const QStringList& targetCardEntries() const { return m_targetCardEntries; }

    // Event handlers, named control, underscore, event.
    void Option1_Click();
    void Option2_Click();
    void Option3_Click();
    void Option4_Click();
    void Combo1_Click();
    void Combo2_Click();
    void Combo3_Click();
    void FillDrivePickers();

    // Client height for an outer window height, both in twips.
    static int clientHeightForOuter(int outerTwips);
    // The window's outer height in twips, title bar and borders included.
    int outerHeightTwips() const;
    void setOuterHeightTwips(int twips);

    // While a copy runs, a close request waits until it has ended.
    void setCopyRunning(bool running);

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
    void loadHandPointer();
    void restoreDirection();
    void pickerSelected(bool fromSourceCard);
    bool isTabStop(QWidget* control) const;

    Host& m_host;
    MainWindowControls m_controls;
    TransferListModel* m_transferList = nullptr;
    QStringList m_sourceCardEntries;
    QStringList m_hardDriveEntries;
    QStringList m_targetCardEntries;
    std::vector<QWidget*> m_tabOrder; // the focusable controls by tab index
    int m_mousePointer = 0;
    int m_outerHeightTwips = 0;
    std::optional<QCursor> m_handPointer;
    bool m_copyRunning = false;
    bool m_closeRequested = false;

    std::unique_ptr<LookAndFeel> m_look;
    std::unique_ptr<ListCommands> m_list;
    std::unique_ptr<CopyCommands> m_copy;
    std::unique_ptr<Splash> m_splash;
};

} // namespace carvelo
