#include "shell/MainWindow.h"

#include "common/Main.h"
#include "common/TransferListModel.h"
#include "common/WidgetLook.h"
#include "copy/CopyCommands.h"
#include "list/ListCommands.h"
#include "shell/ControlTable.h"
#include "shell/DrivePickers.h"
#include "shell/LookAndFeel.h"
#include "welcome/Splash.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeView>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace carvelo {

namespace {

// The client area the controls are laid out in, and what a fixed single border and a title bar
// add to it: centring and the direction switches work with the outer size.
constexpr int kClientWidth = 8040;
constexpr int kClientHeight = 6315;
constexpr int kFrameExtraWidth = 120;
constexpr int kFrameExtraHeight = 455;

constexpr int kCardToComputerHeight = 4950;
constexpr int kComputerToCardHeight = 6770;

QFont windowFont() {
    QFont font(QStringLiteral("Arial"));
    font.setPointSizeF(9);
    font.setWeight(QFont::Bold);
    return font;
}

// "True"/"False" in any letter case, or a number (true when not zero); nothing else.
std::optional<bool> parseTruth(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
        return true;
    if (trimmed.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
        return false;
    bool isNumber = false;
    const double value = trimmed.toDouble(&isNumber);
    if (isNumber)
        return value != 0;
    return std::nullopt;
}

} // namespace

int MainWindow::toPixels(int twips) {
    return WidgetLook::toPixels(twips);
}

void MainWindow::setBackground(QWidget* widget, const QColor& colour) {
    WidgetLook::setBackground(widget, colour);
}

MainWindow::MainWindow(const Services& services, QWidget* parent)
    : QWidget(parent), m_services(services), m_transferList(new TransferListModel(this)),
      m_runGuard([this] { showPointer(); }, [this] { close(); }) {
    setObjectName(QStringLiteral("Form1"));
    // Fixed single border with a minimise box and no maximise box.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    setWindowTitle(QStringLiteral("Form1"));
    setFont(windowFont());
    setBackground(this, Qt::white);
    setFixedSize(toPixels(kClientWidth), toPixels(kClientHeight));
    m_outerHeightTwips = kClientHeight + kFrameExtraHeight;

    const Services& s = services;
    m_look = std::make_unique<LookAndFeel>(s.drives, s.files, *this);
    m_list =
        std::make_unique<ListCommands>(s.drives, s.files, s.dialogs, s.desktop, s.events, *this);
    m_copy = std::make_unique<CopyCommands>(s.files, s.copies, s.dialogs, s.desktop, s.events,
                                            s.clock, *this);
    m_pickers = std::make_unique<DrivePickers>(s.drives, m_controls);

    createControls();
    setTabOrderByIndex();
    connectHandlers();
}

MainWindow::~MainWindow() = default;

const QStringList& MainWindow::sourceCardEntries() const {
    return m_pickers->sourceCardEntries();
}

const QStringList& MainWindow::hardDriveEntries() const {
    return m_pickers->hardDriveEntries();
}

const QStringList& MainWindow::targetCardEntries() const {
    return m_pickers->targetCardEntries();
}

void MainWindow::createControls() {
    MainWindowControls& c = m_controls;
    ControlTable::build(*this, c);
    c.Option1->setChecked(true);
    c.Option3->setChecked(true);
    c.ListView1->setModel(m_transferList);
    c.ListView1->header()->setStretchLastSection(false);
    c.ListView1->header()->setSectionsMovable(false);

    // Both pages share one rectangle; the direction switch decides which one shows.
    c.fraComputerToUSB->setVisible(false);

    // What a screen reader says: each field is named by the label in front of it (the labels
    // are its buddies, which also gives the label relation), not by its frame's caption.
    const std::pair<QLabel*, QWidget*> labelled[] = {{c.Label1[1], c.Combo1},
                                                     {c.Label1[0], c.Combo2},
                                                     {c.Label1[2], c.Text1},
                                                     {c.Label1[3], c.Combo3},
                                                     {c.Label1[4], c.Text3}};
    for (const auto& [caption, control] : labelled) {
        caption->setBuddy(control);
        control->setAccessibleName(caption->text());
    }
    c.PushButton2->setAccessibleName(QStringLiteral("Browse for the destination folder"));
    c.ListView1->setAccessibleName(QStringLiteral("Transfer list"));
    c.ListView1->setAccessibleDescription(
        QStringLiteral("Files and folders to copy to the memory card. Press Delete or "
                       "double-click to remove the selected row."));
    // Delete on the list removes the selected row.
    c.ListView1->installEventFilter(this);

    // The hover areas report every pointer movement, not only while a button is held.
    for (QWidget* area : std::initializer_list<QWidget*>{
             this, c.Frame3, c.fraComputerToUSB, c.fraUSBToComputer, c.ListView1->viewport(),
             c.Text1, c.PushButton1, c.PushButton2, c.PushButton3, c.PushButton4, c.PushButton5,
             c.PushButton6}) {
        area->setMouseTracking(true);
        area->installEventFilter(this);
    }
}

void MainWindow::setTabOrderByIndex() {
    const MainWindowControls& c = m_controls;
    // The focusable controls in the order of their tab indexes.
    // Text2 only holds the card root for the copy; it lies outside its frame's visible part, so
    // it must not take typing the user cannot see.
    c.Text2->setFocusPolicy(Qt::NoFocus);
    m_tabOrder = {c.Combo1,      c.Combo2,      c.Text1,       c.PushButton2,
                  c.Option3,     c.Option4,     c.ListView1,   c.PushButton5,
                  c.PushButton4, c.PushButton6, c.PushButton3, c.Combo3,
                  c.Text3,       c.PushButton1, c.Option1,     c.Option2};
    for (size_t i = 1; i < m_tabOrder.size(); ++i)
        QWidget::setTabOrder(m_tabOrder[i - 1], m_tabOrder[i]);
}

bool MainWindow::isTabStop(QWidget* control) const {
    if (!control->isVisibleTo(this) || !control->isEnabled())
        return false;
    // An option group is one stop, at its chosen button.
    if (const auto* option = qobject_cast<const QRadioButton*>(control))
        return option->isChecked();
    return true;
}

bool MainWindow::focusNextPrevChild(bool next) {
    // Tab walks the tab indexes itself: Qt's focus chain cannot always be rearranged into that
    // order (a control that directly follows its frame in the chain may stay where it is).
    std::vector<QWidget*> stops;
    std::copy_if(m_tabOrder.begin(), m_tabOrder.end(), std::back_inserter(stops),
                 [this](QWidget* control) { return isTabStop(control); });
    if (stops.empty())
        return QWidget::focusNextPrevChild(next);
    QWidget* current = focusWidget();
    const auto found = std::find_if(stops.begin(), stops.end(), [current](QWidget* control) {
        return current && (control == current || control->isAncestorOf(current));
    });
    const auto count = static_cast<std::ptrdiff_t>(stops.size());
    std::ptrdiff_t index = next ? 0 : count - 1;
    if (found != stops.end())
        index = ((found - stops.begin()) + (next ? 1 : count - 1)) % count;
    stops[static_cast<size_t>(index)]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

void MainWindow::connectHandlers() {
    const MainWindowControls& c = m_controls;
    connect(c.Option1, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            Option1_Click();
    });
    connect(c.Option2, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            Option2_Click();
    });
    connect(c.Option3, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            Option3_Click();
    });
    connect(c.Option4, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            Option4_Click();
    });
    // A picker's change and click run the same handling.
    connect(c.Combo1, &QComboBox::activated, this, [this] { m_pickers->Combo1_Click(); });
    connect(c.Combo1, &QComboBox::currentIndexChanged, this, [this] { m_pickers->Combo1_Click(); });
    connect(c.Combo2, &QComboBox::activated, this, [this] { m_pickers->Combo2_Click(); });
    connect(c.Combo2, &QComboBox::currentIndexChanged, this, [this] { m_pickers->Combo2_Click(); });
    connect(c.Combo3, &QComboBox::activated, this, [this] { m_pickers->Combo3_Click(); });
    connect(c.Combo3, &QComboBox::currentIndexChanged, this, [this] { m_pickers->Combo3_Click(); });

    connect(c.PushButton1, &QPushButton::clicked, this, [this] { m_copy->PushButton1_Click(); });
    connect(c.PushButton2, &QPushButton::clicked, this, [this] { m_copy->PushButton2_Click(); });
    connect(c.PushButton3, &QPushButton::clicked, this, [this] { m_list->PushButton3_Click(); });
    connect(c.PushButton4, &QPushButton::clicked, this, [this] { m_list->PushButton4_Click(); });
    connect(c.PushButton5, &QPushButton::clicked, this, [this] { m_list->PushButton5_Click(); });
    connect(c.PushButton6, &QPushButton::clicked, this, [this] { m_list->PushButton6_Click(); });
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    QWidget* viewport = m_controls.ListView1 ? m_controls.ListView1->viewport() : nullptr;
    switch (event->type()) {
    case QEvent::KeyPress:
        if (watched == m_controls.ListView1) {
            const auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_Delete &&
                (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
                // The same removal as a double-click on the row.
                m_list->ListView1_DblClick();
                return true;
            }
        }
        break;
    case QEvent::MouseMove:
        if (auto* area = qobject_cast<QWidget*>(watched))
            m_look->pointerMoved(area == viewport ? m_controls.ListView1 : area);
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
        // A click on the empty area below the rows keeps the selection, so a double-click
        // there removes the row that is still selected.
        if (watched == viewport &&
            !m_controls.ListView1->indexAt(static_cast<QMouseEvent*>(event)->position().toPoint())
                 .isValid())
            return true;
        break;
    case QEvent::MouseButtonDblClick:
        if (watched == viewport) {
            // The first press of the double-click has already selected the row under it.
            m_list->ListView1_DblClick();
            return true;
        }
        break;
    case QEvent::DragEnter:
    case QEvent::DragMove:
        if (watched == viewport) {
            m_list->ListView1_OLEDragOver(static_cast<QDragMoveEvent*>(event));
            return true;
        }
        break;
    case QEvent::Drop:
        if (watched == viewport) {
            m_list->ListView1_OLEDragDrop(static_cast<QDropEvent*>(event));
            return true;
        }
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void MainWindow::Form_Load() {
    // Centred on the screen at the outer size of the full layout.
    Main::CenterForm(m_services.desktop, *this,
                     QSize(kClientWidth + kFrameExtraWidth, kClientHeight + kFrameExtraHeight));
    // The skin, the icon and the hand pointer only change how the window looks, and together
    // they take longer than building it: they run in the event loop's first turn, once the
    // window has been mapped and before it is first painted.
    m_decorated = false;
    QMetaObject::invokeMethod(this, &MainWindow::decorate, Qt::QueuedConnection);
    // The caption, which the window carries from its first map.
    setWindowTitle(QStringLiteral("Carvelo"));
    // On about one start in a hundred, the maker's home page.
    Main::MaybeOpenHomePage(m_services.clock, m_services.desktop);
    // The welcome screen; start-up goes on once it has been hidden again. The welcome window is
    // kept, hidden, until the program ends.
    if (!m_splash)
        m_splash =
            std::make_unique<Splash>(m_services.drives, m_services.files, m_services.settings,
                                     m_services.desktop, m_services.events, m_services.pictures);
    m_splash->SplashShow();
    // The drive pickers and their entry lists, filled afresh.
    m_pickers->FillDrivePickers();
    // The list's two columns: a wide " Source" and a practically invisible marker column.
    m_transferList->setColumns({QStringLiteral(" Source"), QString()});
    QHeaderView* header = m_controls.ListView1->header();
    header->resizeSection(0, toPixels(6500));
    header->setMinimumSectionSize(1);
    header->resizeSection(1, std::max(1, toPixels(1)));
    // The direction chosen last time, and the frame that goes with it.
    restoreDirection();
    // The window opens with the focus on the first control of the tab order the page shows.
    focusNextPrevChild(true);
}

void MainWindow::decorate() {
    if (m_decorated)
        return;
    m_look->ApplySkin();
    setWindowIcon(QIcon(QStringLiteral(":/carvelo/icon.png")));
    loadHandPointer();
    m_decorated = true;
}

void MainWindow::loadHandPointer() {
    const QString path = m_services.drives.applicationPath() + QStringLiteral("\\HAND-M.CUR");
    if (!Main::FileExists(m_services.files, path))
        return;
    try {
        const Picture picture = m_services.pictures.loadPicture(path);
        const QPixmap pixmap = QPixmap::fromImage(picture.image);
        m_handPointer = picture.hotSpot.x() >= 0
                            ? QCursor(pixmap, picture.hotSpot.x(), picture.hotSpot.y())
                            : QCursor(pixmap);
    } catch (const HostError& error) {
        // The hand is decoration: without it the pointer simply stays the default one.
        std::fprintf(stderr, "carvelo: HAND-M.CUR not used: %s\n", qPrintable(error.description()));
    }
}

void MainWindow::restoreDirection() {
    const QString stored =
        m_services.settings.readSetting(QStringLiteral("Option1"), QStringLiteral("True"));
    const std::optional<bool> direction = parseTruth(stored);
    if (!direction)
        std::fprintf(stderr, "carvelo: setting Option1 \"%s\" is not a truth value; using True\n",
                     qPrintable(stored));
    const bool cardToComputer = direction.value_or(true);
    if (cardToComputer) {
        m_controls.Option1->setChecked(true);
        Option1_Click();
    } else {
        m_controls.Option2->setChecked(true); // runs Option2_Click
    }
}

void MainWindow::Option1_Click() {
    m_services.settings.writeSetting(QStringLiteral("Option1"), m_controls.Option1->isChecked()
                                                                    ? QStringLiteral("True")
                                                                    : QStringLiteral("False"));
    m_controls.fraUSBToComputer->setVisible(true);
    m_controls.fraComputerToUSB->setVisible(false);
    QRect frame = m_controls.fraUSBToComputer->geometry();
    frame.setHeight(toPixels(2300));
    m_controls.fraUSBToComputer->setGeometry(frame);
    m_controls.PushButton1->move(m_controls.PushButton1->x(), toPixels(3390));
    m_controls.ProgressBar1->move(m_controls.ProgressBar1->x(), toPixels(3930));
    setOuterHeightTwips(kCardToComputerHeight);
}

void MainWindow::Option2_Click() {
    m_services.settings.writeSetting(QStringLiteral("Option1"), m_controls.Option1->isChecked()
                                                                    ? QStringLiteral("True")
                                                                    : QStringLiteral("False"));
    m_controls.fraUSBToComputer->setVisible(false);
    m_controls.fraComputerToUSB->setVisible(true);
    m_controls.PushButton1->move(m_controls.PushButton1->x(), toPixels(5260));
    m_controls.ProgressBar1->move(m_controls.ProgressBar1->x(), toPixels(5770));
    setOuterHeightTwips(kComputerToCardHeight);
}

void MainWindow::Option3_Click() {
    m_controls.PushButton5->setText(QStringLiteral("Add File(s)"));
    m_controls.PushButton4->setText(QStringLiteral("Add All File(s) In Folder"));
}

void MainWindow::Option4_Click() {
    m_controls.PushButton5->setText(QStringLiteral("Add Folder(s)"));
    m_controls.PushButton4->setText(QStringLiteral("Add All Folder(s) In Folder"));
}

int MainWindow::clientHeightForOuter(int outerTwips) {
    return outerTwips - kFrameExtraHeight;
}

int MainWindow::outerHeightTwips() const {
    return m_outerHeightTwips;
}

void MainWindow::setOuterHeightTwips(int twips) {
    // The window keeps its top edge and grows or shrinks at the bottom.
    m_outerHeightTwips = twips;
    setFixedSize(width(), toPixels(clientHeightForOuter(twips)));
}

void MainWindow::setMousePointer(int value) {
    m_mousePointer = value;
    showPointer();
}

void MainWindow::showPointer() {
    const bool busy = m_mousePointer == MousePointer::Hourglass || m_runGuard.holdsBusyPointer();
    showBusyOverControls(busy);
    if (busy)
        setCursor(Qt::WaitCursor);
    else if (m_mousePointer == MousePointer::Hand && m_handPointer)
        setCursor(*m_handPointer);
    else
        unsetCursor();
}

void MainWindow::showBusyOverControls(bool busy) {
    // The controls that set a pointer of their own would show it through the window's hourglass;
    // they take the hourglass too and get their own back afterwards.
    if (!busy) {
        for (const auto& [control, own] : m_ownPointers) {
            if (control)
                control->setCursor(own);
        }
        m_ownPointers.clear();
        return;
    }
    for (QWidget* control : findChildren<QWidget*>()) {
        if (!control->testAttribute(Qt::WA_SetCursor) ||
            std::any_of(m_ownPointers.cbegin(), m_ownPointers.cend(),
                        [control](const auto& kept) { return kept.first == control; }))
            continue;
        m_ownPointers.emplace_back(control, control->cursor());
        control->setCursor(Qt::WaitCursor);
    }
}

void MainWindow::closeEvent(QCloseEvent* event) {
    if (!m_runGuard.requestClose()) {
        event->ignore();
        return;
    }
    event->accept();
    m_services.desktop.endProgram();
}

} // namespace carvelo
