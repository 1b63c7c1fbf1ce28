/*
 * Checks the main window's design layout and behaviour: each named control's class, parent,
 * caption and geometry right after construction, the fixed-size frame and its title-bar buttons,
 * fonts, white backgrounds, the transfer list's settings, the two pages sharing one rectangle, the
 * Tab order on each page and the accessible names. Tests that read design values build a bare
 * MainWindow from a TestHost's services, and tests that need start-up build a StartedWindow from
 * the host. Data-driven tests use the row tag as the object name they look up, so each tag must
 * match a control's object name exactly.
 */
#include "StartedWindow.h"
#include "TestHost.h"
#include "shell/MainWindow.h"

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeView>
#include <QtTest>

using namespace carvelo;

namespace {

// The text a control shows as its caption, whatever its kind.
QString captionOf(const QWidget* widget) {
    // Radio buttons and push buttons both pass the abstract-button cast, so one branch serves
    // them. Any other kind, such as the progress bar or the tree view, yields an empty string,
    // which matches the empty captions in the table.
    if (const auto* box = qobject_cast<const QGroupBox*>(widget))
        return box->title();
    if (const auto* button = qobject_cast<const QAbstractButton*>(widget))
        return button->text();
    if (const auto* label = qobject_cast<const QLabel*>(widget))
        return label->text();
    if (const auto* text = qobject_cast<const QLineEdit*>(widget))
        return text->text();
    // A drop-down list's caption is taken as its current text; the design table expects it to be
    // empty.
    if (const auto* combo = qobject_cast<const QComboBox*>(widget))
        return combo->currentText();
    return QString();
}

// Each of the four design values goes through MainWindow::toPixels on its own, so rounding applies
// per value and not to the computed right and bottom edges. The window code must convert its
// geometry the same way for the rectangles to compare equal.
QRect twipsRect(int left, int top, int width, int height) {
    return QRect(MainWindow::toPixels(left), MainWindow::toPixels(top), MainWindow::toPixels(width),
                 MainWindow::toPixels(height));
}

// Presses Tab from the first control until focus comes back to it; the names on the way.
QStringList tabChain(QWidget& window, QWidget* first) {
    // Focus is given with the Tab reason, as if the control had been reached by tabbing. The wait
    // lets the focus change arrive, and a one-entry chain reading "no focus" reports that it never
    // did.
    first->setFocus(Qt::TabFocusReason);
    QStringList names;
    if (!QTest::qWaitFor([&] { return QApplication::focusWidget() == first; }))
        return {QStringLiteral("no focus")};
    // At most 40 stops are walked, so a chain that never returns to the first control ends with
    // "no way back" instead of looping forever. Each name is recorded before Tab is pressed, so
    // the first control heads the list and is not repeated at the end.
    for (int i = 0; i < 40; ++i) {
        QWidget* focus = QApplication::focusWidget();
        names.append(focus ? focus->objectName() : QStringLiteral("none"));
        // The key goes to the focused widget, or to the window when nothing holds focus, so it is
        // never sent to a null widget.
        QTest::keyClick(focus ? focus : &window, Qt::Key_Tab);
        if (QApplication::focusWidget() == first)
            return names;
    }
    names.append(QStringLiteral("no way back"));
    return names;
}

} // namespace

// Each private slot is one test; a slot ending in _data supplies the rows for the slot with the
// same name minus that suffix, and QtTest runs that slot once per row.
class LayoutTest : public QObject {
    Q_OBJECT
private slots:
    void controls_atDesign_nameKindParentCaptionGeometry_data();
    void controls_atDesign_nameKindParentCaptionGeometry();
    void window_borders_fixedSizeMinimiseNoMaximise();
    void fonts_windowAndButtons_arialBold();
    void backgrounds_windowFramesOptionsLabels_white();
    void list_toolTipAndSettings();
    void pages_shareOneRectangle_oneShown();
    void tabOrder_bothPages_followTabIndexes_data();
    void tabOrder_bothPages_followTabIndexes();
    void accessibility_namedControls_readAsTheirCaption_data();
    void accessibility_namedControls_readAsTheirCaption();
};

// Each row is tagged with a control's object name and gives the expected class name, the parent's
// object name, the caption and the rectangle in design units, converted to pixels by twipsRect.
void LayoutTest::controls_atDesign_nameKindParentCaptionGeometry_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("parent");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QRect>("geometry");

    auto row = [](const char* name, const char* kind, const char* parent, const char* caption,
                  int left, int top, int width, int height) {
        QTest::newRow(name) << QString::fromUtf8(kind) << QString::fromUtf8(parent)
                            << QString::fromUtf8(caption) << twipsRect(left, top, width, height);
    };
    // Short names for the two page frames, which parent most of the rows below.
    const char* usb = "fraUSBToComputer";
    const char* pc = "fraComputerToUSB";
    // Geometry is relative to the parent widget, so the option buttons' positions are measured
    // inside Frame3 and not inside the window.
    row("Frame3", "QGroupBox", "Form1", "Option", 120, 120, 7800, 735);
    row("Option2", "QRadioButton", "Frame3", "Computer To Memory Card", 3240, 300, 3135, 285);
    row("Option1", "QRadioButton", "Frame3", "Memory Card To Computer", 270, 300, 2790, 285);
    row("PushButton1", "QPushButton", "Form1", "Start Copying", 120, 5250, 7800, 405);
    row("ProgressBar1", "QProgressBar", "Form1", "", 120, 5775, 7800, 405);
    // Both page frames occupy the same rectangle, 120, 960, 7800 by 4170;
    // pages_shareOneRectangle_oneShown relies on this overlap.
    row("fraComputerToUSB", "QGroupBox", "Form1", "Computer To Memory Card", 120, 960, 7800, 4170);
    row("Text3", "QLineEdit", pc, "", 2025, 3570, 5490, 345);
    row("Combo3", "QComboBox", pc, "", 2040, 3090, 5490, 345);
    row("Option3", "QRadioButton", pc, "Select File(s) To Copy To Memory Card", 180, 300, 3540,
        285);
    row("Option4", "QRadioButton", pc, "Select Folder(s) To Copy To Memory Card", 3800, 300, 3780,
        285);
    row("ListView1", "QTreeView", pc, "", 240, 660, 7300, 1230);
    row("PushButton5", "QPushButton", pc, "Add File(s)", 240, 2010, 3600, 405);
    row("PushButton4", "QPushButton", pc, "Add All File(s) In Folder", 3960, 2010, 3600, 405);
    row("PushButton6", "QPushButton", pc, "Clear List", 240, 2520, 3615, 405);
    row("PushButton3", "QPushButton", pc, "Load Sample/Example Files", 3960, 2520, 3615, 405);
    row("Label1_4", "QLabel", pc, "Destination Folder:", 180, 3570, 1695, 225);
    row("Label1_3", "QLabel", pc, "To Memory Card:", 180, 3090, 1695, 225);
    row("fraUSBToComputer", "QGroupBox", "Form1", "Memory Card To Computer", 120, 960, 7800, 4170);
    row("Text2", "QLineEdit", usb, "", 915, 2340, 4470, 375);
    row("Combo1", "QComboBox", usb, "", 2040, 400, 4650, 345);
    row("Combo2", "QComboBox", usb, "", 2040, 1000, 4650, 345);
    row("Text1", "QLineEdit", usb, "", 2025, 1600, 3990, 345);
    row("PushButton2", "QPushButton", usb, "...", 6090, 1605, 615, 345);
    row("Label1_1", "QLabel", usb, "Copy From M Card:", 225, 465, 1695, 225);
    row("Label1_0", "QLabel", usb, "To Hard Drive:", 225, 1045, 1695, 225);
    row("Label1_2", "QLabel", usb, "Destination Folder:", 225, 1645, 1695, 225);
}

void LayoutTest::controls_atDesign_nameKindParentCaptionGeometry() {
    QFETCH(QString, kind);
    QFETCH(QString, parent);
    QFETCH(QString, caption);
    QFETCH(QRect, geometry);
    TestHost host;
    // Design values hold from creation until start-up runs.
    MainWindow window(host.services());
    // The row tag doubles as the object name, and exactly one widget may carry it, so a duplicated
    // name in the window fails here.
    const QString name = QString::fromUtf8(QTest::currentDataTag());
    const QList<QWidget*> found = window.findChildren<QWidget*>(name);
    QCOMPARE(found.size(), 1);
    QWidget* widget = found.first();
    // The class name comes from the meta-object, so the control must be exactly that class; a
    // subclass would report its own name and fail.
    QCOMPARE(QString::fromUtf8(widget->metaObject()->className()), kind);
    QVERIFY(widget->parentWidget());
    QCOMPARE(widget->parentWidget()->objectName(), parent);
    QCOMPARE(captionOf(widget), caption);
    // geometry() is relative to the parent, which matches the table's coordinates inside each
    // frame.
    QCOMPARE(widget->geometry(), geometry);
}

void LayoutTest::window_borders_fixedSizeMinimiseNoMaximise() {
    TestHost host;
    MainWindow window(host.services());
    QCOMPARE(window.objectName(), QStringLiteral("Form1"));
    QCOMPARE(window.windowTitle(), QStringLiteral("Form1"));
    // The design size is checked before Form_Load, and the title-bar hints are read only after it
    // has run.
    QCOMPARE(window.size(), QSize(MainWindow::toPixels(8040), MainWindow::toPixels(6315)));
    window.Form_Load();
    const Qt::WindowFlags flags = window.windowFlags();
    QVERIFY(flags.testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
    QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
    // Fixed size, in both directions.
    QCOMPARE(window.minimumSize(), window.maximumSize());
    // Checking Option2 must not undo the fixed size or change the design width.
    window.controls().Option2->setChecked(true);
    QCOMPARE(window.minimumSize(), window.maximumSize());
    QCOMPARE(window.width(), MainWindow::toPixels(8040));
}

void LayoutTest::fonts_windowAndButtons_arialBold() {
    TestHost host;
    StartedWindow window(host);
    for (QWidget* widget : window.findChildren<QWidget*>()) {
        // Only named widgets are checked; composite widgets create unnamed children of their own.
        if (widget->objectName().isEmpty())
            continue; // the inner parts of composite widgets
        const QFont font = widget->font();
        const bool button = qobject_cast<QPushButton*>(widget) != nullptr;
        QCOMPARE(font.family(), QStringLiteral("Arial"));
        // Push buttons carry a larger point size than every other named control. All of them must
        // be bold, and the failure message names the control that is not.
        QCOMPARE(font.pointSizeF(), button ? 11.25 : 9.0);
        QVERIFY2(font.weight() == QFont::Bold, qPrintable(widget->objectName()));
    }
    // The window is checked on its own, because findChildren returns only its descendants.
    QCOMPARE(window.font().family(), QStringLiteral("Arial"));
    QCOMPARE(window.font().pointSizeF(), 9.0);
    QCOMPARE(window.font().weight(), QFont::Bold);
}

void LayoutTest::backgrounds_windowFramesOptionsLabels_white() {
    TestHost host;
    MainWindow window(host.services());
    const MainWindowControls& c = window.controls();
    // The window, the three frames and the four option buttons must fill their own background; the
    // labels of the Label1 array are added below.
    QList<QWidget*> white = {&window,   c.Frame3,  c.fraComputerToUSB, c.fraUSBToComputer,
                             c.Option1, c.Option2, c.Option3,          c.Option4};
    for (QLabel* label : c.Label1)
        white.append(label);
    for (QWidget* widget : white) {
        // Without auto-fill the palette's Window colour would never be painted, so both the flag
        // and the colour are required.
        QVERIFY2(widget->autoFillBackground(), qPrintable(widget->objectName()));
        QCOMPARE(widget->palette().color(QPalette::Window), QColor(Qt::white));
    }
}

void LayoutTest::list_toolTipAndSettings() {
    TestHost host;
    MainWindow window(host.services());
    QTreeView* list = window.controls().ListView1;
    // The tooltip must match the full text exactly.
    QCOMPARE(list->toolTip(),
             QStringLiteral("Drag and drop files here. Double-click item to remove it. Move bar "
                            "to right and out of window to reveal full names."));
    QCOMPARE(list->selectionMode(), QAbstractItemView::SingleSelection);
    QCOMPARE(list->editTriggers(), QAbstractItemView::NoEditTriggers);
    QVERIFY(!list->isSortingEnabled());
    // Drops are checked on the viewport because an item view receives drag events there and not on
    // the view itself.
    QVERIFY(list->viewport()->acceptDrops());
}

void LayoutTest::pages_shareOneRectangle_oneShown() {
    TestHost host;
    StartedWindow window(host);
    // The window must be exposed first, because isVisible stays false for the children of a window
    // that is not shown.
    QVERIFY(window.showExposed());
    const MainWindowControls& c = window.controls();
    // Option2 is clicked before and after Option1, so the switch is checked in both directions and
    // back again.
    for (QRadioButton* direction : {c.Option2, c.Option1, c.Option2}) {
        direction->click();
        QCOMPARE(c.fraUSBToComputer->pos(), c.fraComputerToUSB->pos());
        // Exactly one page is visible at a time, and the card-to-computer page is the one shown
        // only after Option1 is clicked.
        QVERIFY(c.fraUSBToComputer->isVisible() != c.fraComputerToUSB->isVisible());
        QCOMPARE(c.fraUSBToComputer->isVisible(), direction == c.Option1);
    }
}

// The direction column is the text written to the Option1 setting before start-up: "True" opens
// the card-to-computer page and "False" the other one. Each chain ends at the option button chosen
// in the top group.
void LayoutTest::tabOrder_bothPages_followTabIndexes_data() {
    QTest::addColumn<QString>("direction");
    QTest::addColumn<bool>("foldersMode");
    QTest::addColumn<QStringList>("chain");
    // One stop per option group, at its chosen button; the hidden Text2 is never reached.
    QTest::newRow("card to computer")
        << "True" << false
        << QStringList{"Combo1", "Combo2", "Text1", "PushButton2", "PushButton1", "Option1"};
    QTest::newRow("computer to card")
        << "False" << false
        << QStringList{"Option3",     "ListView1", "PushButton5", "PushButton4", "PushButton6",
                       "PushButton3", "Combo3",    "Text3",       "PushButton1", "Option2"};
    // In folders mode Option4 is checked after start-up, so the page's option group is entered at
    // Option4 instead of Option3.
    QTest::newRow("computer to card, folders")
        << "False" << true
        << QStringList{"Option4",     "ListView1", "PushButton5", "PushButton4", "PushButton6",
                       "PushButton3", "Combo3",    "Text3",       "PushButton1", "Option2"};
}

void LayoutTest::tabOrder_bothPages_followTabIndexes() {
    QFETCH(QString, direction);
    QFETCH(bool, foldersMode);
    QFETCH(QStringList, chain);
    TestHost host;
    // The setting is written before the window is built, so start-up reads it when it chooses the
    // page.
    host.writeSetting(QStringLiteral("Option1"), direction);
    StartedWindow window(host);
    if (foldersMode)
        window.controls().Option4->setChecked(true);
    // Key presses and focus changes need a shown, active window.
    QVERIFY(window.showActive());
    // The window opens on the first stop.
    if (!foldersMode)
        QTRY_COMPARE(QApplication::focusWidget() ? QApplication::focusWidget()->objectName()
                                                 : QString(),
                     chain.first());
    // Starting at the first stop, Tab must visit every stop in order and return. In folders mode
    // the first focus is not checked, so tabChain places focus on Option4 itself.
    QCOMPARE(tabChain(window, window.findChild<QWidget*>(chain.first())), chain);
    // Shift+Tab walks the same stops backwards.
    QStringList backwards;
    // The forward walk ends back on the first stop, and Shift+Tab is pressed once per stop from
    // there. The stops come in reverse order, last to first, and prepending each name rebuilds the
    // forward order, so a correct walk equals chain.
    for (int i = 0; i < chain.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ShiftModifier);
        backwards.prepend(QApplication::focusWidget()->objectName());
    }
    QCOMPARE(backwards, chain);
    // Text2 takes no focus at all, which is why it is missing from the card-to-computer chain.
    QCOMPARE(window.controls().Text2->focusPolicy(), Qt::NoFocus);
}

// Each row is tagged with a control's object name and gives the label that should be its buddy
// (empty when it has none) and the accessible name expected.
void LayoutTest::accessibility_namedControls_readAsTheirCaption_data() {
    QTest::addColumn<QString>("label"); // the label in front of the control, if any
    QTest::addColumn<QString>("name");
    QTest::newRow("Combo1") << "Label1_1"
                            << "Copy From M Card:";
    QTest::newRow("Combo2") << "Label1_0"
                            << "To Hard Drive:";
    QTest::newRow("Text1") << "Label1_2"
                           << "Destination Folder:";
    QTest::newRow("Combo3") << "Label1_3"
                            << "To Memory Card:";
    QTest::newRow("Text3") << "Label1_4"
                           << "Destination Folder:";
    QTest::newRow("PushButton2") << ""
                                 << "Browse for the destination folder";
    QTest::newRow("ListView1") << ""
                               << "Transfer list";
}

void LayoutTest::accessibility_namedControls_readAsTheirCaption() {
    QFETCH(QString, label);
    QFETCH(QString, name);
    TestHost host;
    // A removable drive is added to the host before start-up, so the drop-down lists can have a
    // line for index 0 to choose below.
    host.addDrive(QLatin1Char('E'), DriveType::Removable, QStringLiteral("MYCARD"));
    StartedWindow window(host);
    // A chosen line must not take the place of the control's name.
    window.controls().Combo1->setCurrentIndex(0);
    window.controls().Combo3->setCurrentIndex(0);
    // As in the design table, the row tag is the control's object name.
    auto* control = window.findChild<QWidget*>(QString::fromUtf8(QTest::currentDataTag()));
    QVERIFY(control);
    // Qt's accessibility layer is queried directly; a null interface fails the test instead of
    // being used below.
    QAccessibleInterface* read = QAccessible::queryAccessibleInterface(control);
    QVERIFY(read);
    // On Linux Qt names a drop-down list by its chosen line and leaves its caption to the Label
    // relation; every other control carries the caption as its own name.
    if (read->role() != QAccessible::ComboBox)
        QCOMPARE(read->text(QAccessible::Name), name);
    // A row that names a label requires it to be the control's buddy, to come first in the
    // control's Label relations and to read as the expected name.
    if (!label.isEmpty()) {
        auto* caption = window.findChild<QLabel*>(label);
        QCOMPARE(caption->buddy(), control);
        // The label comes first among what labels the control, before the frame's caption.
        const auto labelledBy = read->relations(QAccessible::Label);
        QVERIFY(!labelledBy.isEmpty());
        // relations() returns pairs of an interface and a relation kind; .first is the interface
        // of the labelling object.
        QCOMPARE(labelledBy.first().first->object(), caption);
        QCOMPARE(labelledBy.first().first->text(QAccessible::Name), name);
    }
    // The list's accessible description must contain the word Delete.
    if (qobject_cast<QTreeView*>(control))
        QVERIFY(read->text(QAccessible::Description).contains(QLatin1String("Delete")));
}

// QTEST_MAIN supplies main(), which creates the application object and runs every slot of
// LayoutTest. The moc include is needed because a Q_OBJECT class is defined in this .cpp file.
QTEST_MAIN(LayoutTest)
#include "tst_layout.moc"
