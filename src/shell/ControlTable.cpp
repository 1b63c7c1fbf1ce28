/*
 * Builds every control of the main window from the fixed row table kRows. build walks the rows in
 * order and looks up each row's parent by object name among the widgets made so far, starting with
 * the window itself. It creates the widget for the row's kind, places it in pixels converted from
 * the row's twips, and stores it in MainWindowControls through the row's bind function. It then
 * registers the widget's name so later rows can use it as a parent. A parent row must therefore
 * come before its children. The helpers give push buttons a bold white look, keep drive pickers
 * from changing under a stray wheel, and share one compact style among all option buttons.
 */
#include "shell/ControlTable.h"

#include "common/WidgetLook.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QProxyStyle>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeView>
#include <QWheelEvent>

#include <type_traits>

namespace carvelo {

namespace {

using Kind = ControlTable::Kind;

// Member is a pointer to a data member of MainWindowControls, and the cast target is that member's
// own pointer type, so one template fills every single-control field; the static_cast is
// unchecked, so the row's kind must create a widget of exactly that type.
template <auto Member> void bindTo(MainWindowControls& controls, QWidget* widget) {
    using Pointer = std::remove_reference_t<decltype(controls.*Member)>;
    controls.*Member = static_cast<Pointer>(widget);
}

// Fills one slot of the Label1 array; for example, the row "Label1_3" uses bindLabel<3> and lands
// in Label1[3].
template <int Index> void bindLabel(MainWindowControls& controls, QWidget* widget) {
    controls.Label1[Index] = static_cast<QLabel*>(widget);
}

using C = MainWindowControls;

// The controls as the window was laid out: both direction pages share one rectangle.
constexpr ControlTable::Row kRows[] = {
    {"Frame3", Kind::Frame, "Form1", 120, 120, 7800, 735, "Option", bindTo<&C::Frame3>},
    {"Option2", Kind::Option, "Frame3", 3240, 300, 3135, 285, "Computer To Memory Card",
     bindTo<&C::Option2>},
    {"Option1", Kind::Option, "Frame3", 270, 300, 2790, 285, "Memory Card To Computer",
     bindTo<&C::Option1>},
    {"PushButton1", Kind::PushButton, "Form1", 120, 5250, 7800, 405, "Start Copying",
     bindTo<&C::PushButton1>},
    {"ProgressBar1", Kind::ProgressBar, "Form1", 120, 5775, 7800, 405, nullptr,
     bindTo<&C::ProgressBar1>},

    {"fraComputerToUSB", Kind::Frame, "Form1", 120, 960, 7800, 4170, "Computer To Memory Card",
     bindTo<&C::fraComputerToUSB>},
    {"Text3", Kind::TextBox, "fraComputerToUSB", 2025, 3570, 5490, 345, nullptr, bindTo<&C::Text3>},
    {"Combo3", Kind::DrivePicker, "fraComputerToUSB", 2040, 3090, 5490, 345, nullptr,
     bindTo<&C::Combo3>},
    {"Option3", Kind::Option, "fraComputerToUSB", 180, 300, 3540, 285,
     "Select File(s) To Copy To Memory Card", bindTo<&C::Option3>},
    {"Option4", Kind::Option, "fraComputerToUSB", 3800, 300, 3780, 285,
     "Select Folder(s) To Copy To Memory Card", bindTo<&C::Option4>},
    {"ListView1", Kind::ListView, "fraComputerToUSB", 240, 660, 7300, 1230, nullptr,
     bindTo<&C::ListView1>},
    {"PushButton5", Kind::PushButton, "fraComputerToUSB", 240, 2010, 3600, 405, "Add File(s)",
     bindTo<&C::PushButton5>},
    {"PushButton4", Kind::PushButton, "fraComputerToUSB", 3960, 2010, 3600, 405,
     "Add All File(s) In Folder", bindTo<&C::PushButton4>},
    {"PushButton6", Kind::PushButton, "fraComputerToUSB", 240, 2520, 3615, 405, "Clear List",
     bindTo<&C::PushButton6>},
    {"PushButton3", Kind::PushButton, "fraComputerToUSB", 3960, 2520, 3615, 405,
     "Load Sample/Example Files", bindTo<&C::PushButton3>},
    {"Label1_4", Kind::Label, "fraComputerToUSB", 180, 3570, 1695, 225,
     "Destination Folder:", bindLabel<4>},
    {"Label1_3", Kind::Label, "fraComputerToUSB", 180, 3090, 1695, 225,
     "To Memory Card:", bindLabel<3>},

    {"fraUSBToComputer", Kind::Frame, "Form1", 120, 960, 7800, 4170, "Memory Card To Computer",
     bindTo<&C::fraUSBToComputer>},
    {"Text2", Kind::TextBox, "fraUSBToComputer", 915, 2340, 4470, 375, nullptr, bindTo<&C::Text2>},
    {"Combo1", Kind::DrivePicker, "fraUSBToComputer", 2040, 400, 4650, 345, nullptr,
     bindTo<&C::Combo1>},
    {"Combo2", Kind::DrivePicker, "fraUSBToComputer", 2040, 1000, 4650, 345, nullptr,
     bindTo<&C::Combo2>},
    {"Text1", Kind::TextBox, "fraUSBToComputer", 2025, 1600, 3990, 345, nullptr, bindTo<&C::Text1>},
    {"PushButton2", Kind::PushButton, "fraUSBToComputer", 6090, 1605, 615, 345, "...",
     bindTo<&C::PushButton2>},
    {"Label1_1", Kind::Label, "fraUSBToComputer", 225, 465, 1695, 225,
     "Copy From M Card:", bindLabel<1>},
    {"Label1_0", Kind::Label, "fraUSBToComputer", 225, 1045, 1695, 225,
     "To Hard Drive:", bindLabel<0>},
    {"Label1_2", Kind::Label, "fraUSBToComputer", 225, 1645, 1695, 225,
     "Destination Folder:", bindLabel<2>},
};

// The push buttons' font, larger than the window's: 11.25-point bold Arial.
QFont buttonFont() {
    QFont font(QStringLiteral("Arial"));
    font.setPointSizeF(11.25);
    font.setWeight(QFont::Bold);
    return font;
}

// Option buttons with a 13-pixel indicator and a 2-pixel gap, as classic desktop themes draw them,
// so the longest captions fit the widths the window was laid out for.
class CompactOptionStyle : public QProxyStyle {
public:
    // Only three metrics are overridden: the indicator is 13 by 13 and the caption sits 2 pixels
    // after it; every other metric comes from the base style.
    int pixelMetric(PixelMetric metric, const QStyleOption* option,
                    const QWidget* widget) const override {
        switch (metric) {
        case PM_ExclusiveIndicatorWidth:
        case PM_ExclusiveIndicatorHeight:
            return 13;
        case PM_RadioButtonLabelSpacing:
            return 2;
        default:
            return QProxyStyle::pixelMetric(metric, option, widget);
        }
    }
};

// A drive picker that changes by the wheel only when it has the focus: a stray scroll over it
// must not pick another drive (and overwrite the folder text); the parent gets the wheel instead.
class DrivePicker : public QComboBox {
public:
    using QComboBox::QComboBox;

protected:
    // An ignored wheel event is passed on to the parent widget, so scrolling over an unfocused
    // picker neither changes its line nor is lost.
    void wheelEvent(QWheelEvent* event) override {
        if (!hasFocus()) {
            event->ignore();
            return;
        }
        QComboBox::wheelEvent(event);
    }
};

// Every push button gets the same font, a white face and a readable text colour.
QPushButton* makePushButton(const QString& caption, QWidget* parent) {
    auto* button = new QPushButton(caption, parent);
    button->setFont(buttonFont());
    QPalette palette = button->palette();
    palette.setColor(QPalette::Button, Qt::white);
    // The Active and Inactive text colours are each run through WidgetLook::readableTextOn against
    // the white face, starting from the palette's own colour; the Disabled group keeps its colour.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
        palette.setColor(
            group, QPalette::ButtonText,
            WidgetLook::readableTextOn(Qt::white, palette.color(group, QPalette::ButtonText)));
    button->setPalette(palette);
    // A pointer move the button ignores would travel on to its frame, whose hover handling
    // would take the hand away again at once.
    button->setAttribute(Qt::WA_NoMousePropagation);
    return button;
}

// The bar starts empty on a 0 to 100 scale and shows no percentage text.
QProgressBar* makeProgressBar(QWidget* parent) {
    auto* bar = new QProgressBar(parent);
    bar->setRange(0, 100);
    bar->setValue(0);
    bar->setTextVisible(false);
    return bar;
}

// The transfer list is a flat one-level tree view: one selected row at a time, no in-place editing
// and no sorting, so rows stay in the order they were added.
QTreeView* makeListView(QWidget* parent) {
    auto* view = new QTreeView(parent);
    view->setRootIsDecorated(false);
    view->setItemsExpandable(false);
    // Same-height rows: the view only asks for the rows it shows, however long the list.
    view->setUniformRowHeights(true);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setSortingEnabled(false);
    // Drops are enabled on both the view and its viewport, because drag events arrive at the
    // viewport; DropOnly lets files come in while rows cannot be dragged out.
    view->setAcceptDrops(true);
    view->viewport()->setAcceptDrops(true);
    view->setDragDropMode(QAbstractItemView::DropOnly);
    view->setToolTip(QStringLiteral(
        "Drag and drop files here. Double-click item to remove it. Move bar to right and out of "
        "window to reveal full names."));
    return view;
}

// A row with a null caption gets an empty QString; text boxes, drive pickers, lists and the
// progress bar ignore the caption anyway.
QWidget* makeControl(const ControlTable::Row& row, QWidget* parent, QStyle* optionStyle) {
    const QString caption = row.caption ? QString::fromUtf8(row.caption) : QString();
    switch (row.kind) {
    case Kind::Frame: {
        auto* box = new QGroupBox(caption, parent);
        WidgetLook::setBackground(box, Qt::white);
        return box;
    }
    case Kind::Option: {
        auto* button = new QRadioButton(caption, parent);
        // All option buttons share the one style object that build passes in, not a copy each.
        button->setStyle(optionStyle);
        WidgetLook::setBackground(button, Qt::white);
        return button;
    }
    case Kind::PushButton:
        return makePushButton(caption, parent);
    case Kind::TextBox:
        return new QLineEdit(parent);
    case Kind::DrivePicker: {
        auto* box = new DrivePicker(parent);
        box->setEditable(false);
        box->setFocusPolicy(Qt::StrongFocus); // the wheel does not take the focus either
        return box;
    }
    case Kind::ListView:
        return makeListView(parent);
    case Kind::ProgressBar:
        return makeProgressBar(parent);
    case Kind::Label: {
        auto* text = new QLabel(caption, parent);
        WidgetLook::setBackground(text, Qt::white);
        return text;
    }
    }
    return nullptr;
}

} // namespace

void ControlTable::build(QWidget& window, MainWindowControls& controls) {
    // The style is parented to the window, so it is deleted with the window and outlives every
    // option button that uses it.
    auto* optionStyle = new CompactOptionStyle;
    optionStyle->setParent(&window);
    // The map is seeded with the window's own object name, so rows whose parent names the window
    // are placed directly on it.
    QHash<QString, QWidget*> byName{{window.objectName(), &window}};
    for (const Row& row : kRows) {
        // An unknown parent name yields nullptr, and Q_ASSERT only stops this in debug builds; a
        // row must follow the row that creates its parent.
        QWidget* parent = byName.value(QString::fromLatin1(row.parent));
        Q_ASSERT(parent);
        QWidget* control = makeControl(row, parent, optionStyle);
        control->setObjectName(QLatin1String(row.name));
        // Both direction frames get the same rectangle (120, 960, 7800 by 4170 twips), so they
        // overlap exactly, and the window's visibility switching decides which one shows.
        control->setGeometry(WidgetLook::toPixels(row.left), WidgetLook::toPixels(row.top),
                             WidgetLook::toPixels(row.width), WidgetLook::toPixels(row.height));
        // Binding happens right after creation, so a control is in the control set before any
        // later row is built.
        row.bind(controls, control);
        // Names act as keys: a repeated object name would replace the earlier entry for every
        // lookup after it.
        byName.insert(control->objectName(), control);
    }
}

} // namespace carvelo
