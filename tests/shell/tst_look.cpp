/*
 * Checks how the window looks and points: the optional skin sheet in the x folder beside the
 * program together with the button-face colours it brings, the parsing and placement rules of
 * SkinEngine, the pointer asked for over each hover area (including the hand cursor read from
 * HAND-M.CUR and the hourglass), the window icon, caption contrast under a dark desktop palette,
 * and that decoration does not hold back the first map. Each test writes its files beside the
 * TestHost's native program path before it builds a window. The helpers gather the controls,
 * report the colour a widget fills itself with, send synthetic mouse moves and measure a caption's
 * contrast from a grab of the widget.
 */
#include "StartedWindow.h"
#include "TestFiles.h"
#include "TestHost.h"
#include "host/PictureLoader.h"
#include "shell/LookAndFeel.h"
#include "shell/MainWindow.h"
#include "shell/SkinEngine.h"
#include "welcome/Splash.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStyleOption>
#include <QTreeView>
#include <QtTest>

#include <optional>

using namespace carvelo;

namespace {

// The shipped assets are read from the source tree; CARVELO_SOURCE_DIR fixes that path at build
// time.
const QString kShippedAssets = QStringLiteral(CARVELO_SOURCE_DIR "/assets");

QByteArray readFile(const QString& path) {
    QFile file(path);
    // A missing or unreadable file yields an empty array, not an error, so a missing asset only
    // shows up later as an empty file.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The skin sheet's location, inside the x folder beside the host's program.
QString skinPath(TestHost& host) {
    return host.nativeApplicationPath() + "/x/o.cjs";
}

// The shipped skin with its pictures, placed beside the test host's program.
void installShippedSkin(TestHost& host) {
    // The arrow pictures go into the same folder as the sheet, which is where relative picture
    // paths in a sheet are resolved.
    for (const char* name : {"o.cjs", "down-arrow.png", "up-arrow.png"})
        writeFile(host.nativeApplicationPath() + "/x/" + name,
                  readFile(kShippedAssets + "/x/" + name));
}

// Every control of the window, as the table of controls lists them.
QList<QWidget*> allControls(const MainWindowControls& c) {
    // The 21 fixed controls are listed in design-table order, and the members of the Label1 array
    // follow them.
    QList<QWidget*> list{c.Frame3,       c.Option1,          c.Option2,     c.PushButton1,
                         c.ProgressBar1, c.fraComputerToUSB, c.Text3,       c.Combo3,
                         c.Option3,      c.Option4,          c.ListView1,   c.PushButton5,
                         c.PushButton4,  c.PushButton6,      c.PushButton3, c.fraUSBToComputer,
                         c.Text2,        c.Combo1,           c.Combo2,      c.Text1,
                         c.PushButton2};
    for (QLabel* label : c.Label1)
        list.append(label);
    return list;
}

// These are the kinds that take the button face when a skin is present. Push buttons, text boxes,
// drop-down lists, the list and the progress bar keep their own fill.
bool takesButtonFace(QWidget* control) {
    return qobject_cast<QRadioButton*>(control) || qobject_cast<QCheckBox*>(control) ||
           qobject_cast<QGroupBox*>(control) || qobject_cast<QLabel*>(control);
}

// The colour a control fills its background with, or nothing when it fills none itself.
QColor filledWith(QWidget* control) {
    // An item view paints its background on its viewport, so the viewport is read instead.
    if (auto* view = qobject_cast<QTreeView*>(control))
        control = view->viewport();
    // A widget left at the Window role without auto-fill paints no background of its own, and an
    // invalid QColor stands for that. Any other role reports its palette colour even without
    // auto-fill.
    if (!control->autoFillBackground() && control->backgroundRole() == QPalette::Window)
        return QColor();
    return control->palette().color(control->backgroundRole());
}

// A move with no button held is sent to the widget at local point (3, 3) through sendEvent, so
// hover handling runs synchronously without a real pointer or a shown window.
void moveOver(QWidget* widget) {
    const QPointF local(3, 3);
    QMouseEvent move(QEvent::MouseMove, local, widget->mapToGlobal(local), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &move);
}

// A hover area by its name: the window itself or one of its controls (the list's pointer
// events arrive at its viewport).
QWidget* area(MainWindow& window, const QString& name) {
    // The window is handled by name first because findChild searches only its descendants.
    if (name == "Form1")
        return &window;
    auto* widget = window.findChild<QWidget*>(name);
    if (auto* view = qobject_cast<QTreeView*>(widget))
        return view->viewport();
    return widget;
}

// WCAG relative luminance and contrast ratio.
double luminance(QRgb rgb) {
    // Each channel is scaled to 0..1 and linearised. For example, 128 gives 0.502, which is above
    // the 0.03928 cut, so ((0.502 + 0.055) / 1.055)^2.4 ≈ 0.216.
    auto channel = [](int value) {
        const double c = value / 255.0;
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(qRed(rgb)) + 0.7152 * channel(qGreen(rgb)) +
           0.0722 * channel(qBlue(rgb));
}

// The ratio runs from 1 for equal colours up to 21 for black against white: (1 + 0.05) / (0 +
// 0.05) = 21.
double contrastRatio(QRgb a, QRgb b) {
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The contrast of a caption as drawn: within its rectangle the most frequent colour is the
// background and the next one the solid inside of the letters.
double drawnContrast(QWidget* widget, const QRect& caption) {
    // The grab is converted to RGB32 and its alpha byte is masked off, so pixels are counted by
    // colour alone.
    const QImage image = widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QHash<QRgb, int> counts;
    const QRect area = caption.intersected(image.rect());
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            ++counts[image.pixel(x, y) & 0xffffff];
    // Pairs hold the count first and the colour second, so the descending sort puts the most
    // frequent colour at rank 0.
    QList<QPair<int, QRgb>> ranked;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        ranked.append({it.value(), it.key()});
    std::sort(ranked.begin(), ranked.end(), std::greater<>());
    // Fewer than eight pixels of a second colour count as no text, and the returned 0 then fails
    // the caller's 4.5 threshold.
    if (ranked.size() < 2 || ranked[1].first < 8)
        return 0; // no text drawn
    return contrastRatio(ranked[0].second, ranked[1].second);
}

QRect captionRect(QWidget* widget) {
    // For a group box the style is asked for the title's rectangle, with an option built from the
    // box's title and alignment; the result is in the box's own coordinates, as drawnContrast
    // expects.
    if (auto* box = qobject_cast<QGroupBox*>(widget)) {
        QStyleOptionGroupBox option;
        option.initFrom(box);
        option.text = box->title();
        option.textAlignment = box->alignment();
        option.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
        option.lineWidth = 1;
        return box->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel,
                                            box);
    }
    // Any widget that is not a group box is treated as a radio button; the callers pass only these
    // two kinds.
    auto* button = qobject_cast<QRadioButton*>(widget);
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    // SE_RadioButtonContents is the area beside the indicator where the text is drawn.
    return button->style()->subElementRect(QStyle::SE_RadioButtonContents, &option, button);
}

// A dark desktop palette, as dark themes set it, for as long as it lives.
struct DarkPalette {
    // The application palette is saved, and the dark one stays installed while the object lives.
    // The destructor puts the saved palette back, so later tests run with the usual desktop
    // palette.
    DarkPalette() : saved(QApplication::palette()) {
        QPalette dark;
        dark.setColor(QPalette::Window, QColor(0x35, 0x35, 0x35));
        dark.setColor(QPalette::WindowText, Qt::white);
        dark.setColor(QPalette::Base, QColor(0x2a, 0x2a, 0x2a));
        dark.setColor(QPalette::AlternateBase, QColor(0x42, 0x42, 0x42));
        dark.setColor(QPalette::Text, Qt::white);
        dark.setColor(QPalette::Button, QColor(0x35, 0x35, 0x35));
        dark.setColor(QPalette::ButtonText, Qt::white);
        dark.setColor(QPalette::Highlight, QColor(0x2a, 0x82, 0xda));
        dark.setColor(QPalette::HighlightedText, Qt::black);
        QApplication::setPalette(dark);
    }
    ~DarkPalette() { QApplication::setPalette(saved); }
    QPalette saved;
};

} // namespace

// Each private slot is one test, and each _data slot feeds rows to the slot of the same name.
class LookTest : public QObject {
    Q_OBJECT
private slots:
    void skin_absent_designColoursKept_data();
    void skin_absent_designColoursKept();
    void skin_present_buttonFaceOnNamedKindsAndSheetApplied();
    void skin_shipped_buttonFaceStaysVisible();
    void skin_unusable_ignoredAndStartupGoesOn_data();
    void skin_unusable_ignoredAndStartupGoesOn();
    void skinEngine_parse_checksAndSplitsRules_data();
    void skinEngine_parse_checksAndSplitsRules();
    void skinEngine_settings_decideWhereRulesGo_data();
    void skinEngine_settings_decideWhereRulesGo();
    void skinEngine_relativePicture_foundBesideSkin();
    void hover_eachArea_asksForItsPointer_data();
    void hover_eachArea_asksForItsPointer();
    void hover_buttonThenDropDown_keepsHand();
    void hourglass_set_coversEveryControlThenOwnPointersBack();
    void handPointer_unusableFile_startupGoesOnWithoutHand_data();
    void handPointer_unusableFile_startupGoesOnWithoutHand();
    void handPointer_shippedFile_readWithHotSpotAtFingertip();
    void icon_builtIn_setOnWindow();
    void decoration_startup_waitsForMapNotForFirstPaint();
    void darkPalette_titlesAndCaptions_readable_data();
    void darkPalette_titlesAndCaptions_readable();
};

// Each setup leaves the skin absent in a different way. A trailing slash creates a folder, and any
// other non-empty setup writes a file holding a push-button rule.
void LookTest::skin_absent_designColoursKept_data() {
    QTest::addColumn<QString>("setup");
    QTest::newRow("no x folder") << "";
    QTest::newRow("empty x folder") << "x/";
    QTest::newRow("o.cjs is a folder") << "x/o.cjs/";
    QTest::newRow("other file only") << "x/other.cjs";
    // Names are exact: the presence test agrees with the load, which would not find it.
    QTest::newRow("only another letter case") << "x/O.CJS";
}

void LookTest::skin_absent_designColoursKept() {
    QFETCH(QString, setup);
    TestHost host;
    // A path ending in / becomes a folder, so "x/o.cjs/" puts a folder where the sheet file would
    // be.
    if (setup.endsWith('/'))
        QVERIFY(QDir().mkpath(host.nativeApplicationPath() + "/" + setup));
    else if (!setup.isEmpty())
        writeFile(host.nativeApplicationPath() + "/" + setup, "QPushButton { color: red; }");
    StartedWindow window(host);

    // With no skin the window stays white, no sheet is set anywhere, and every button-face kind
    // still fills itself with white.
    QCOMPARE(window.palette().color(QPalette::Window), QColor(Qt::white));
    QVERIFY(window.styleSheet().isEmpty());
    for (QWidget* control : allControls(window.controls())) {
        QVERIFY(control->styleSheet().isEmpty());
        if (takesButtonFace(control))
            QCOMPARE(filledWith(control), QColor(Qt::white));
    }
}

void LookTest::skin_present_buttonFaceOnNamedKindsAndSheetApplied() {
    TestHost host;
    // A sheet that draws push buttons' borders only, so every colour below is the program's own.
    writeFile(skinPath(host), "QPushButton { border: 3px solid #2060a0; }\n");
    // The welcome screen's picture is placed beside the program before start-up, and the splash is
    // checked further down.
    writePicture(host.nativeApplicationPath() + "/Splash/welcome.png", QSize(60, 40));
    MainWindow window(host.services());
    const QList<QWidget*> controls = allControls(window.controls());
    // Fill colours are recorded before start-up, so the kinds that must not change can be compared
    // with their design state.
    QList<QColor> before;
    for (QWidget* control : controls)
        before.append(filledWith(control));

    // Decoration finishes after Form_Load returns, so the colours are read only once decorated()
    // turns true.
    window.Form_Load();
    QTRY_VERIFY(window.decorated());

    const QColor face = LookAndFeel::buttonFace();
    // The button face must differ from white, or the checks below could not detect a change.
    QVERIFY(face != QColor(Qt::white));
    QCOMPARE(window.palette().color(QPalette::Window), face);
    int changed = 0;
    for (int i = 0; i < controls.size(); ++i) {
        QWidget* control = controls[i];
        if (takesButtonFace(control)) {
            QVERIFY2(filledWith(control) == face, qPrintable(control->objectName()));
            ++changed;
        } else {
            // Push buttons, text boxes, drop-down lists, the list and the progress bar.
            QVERIFY2(filledWith(control) == before[i], qPrintable(control->objectName()));
        }
    }
    // Four option buttons, three frames and five labels, so the Label1 array must hold exactly
    // five labels.
    QCOMPARE(changed, 4 + 3 + 5); // option buttons, frames, labels

    // The sheet is on the window and reaches its controls.
    QVERIFY(window.styleSheet().contains("QPushButton"));
    QPushButton* button = window.controls().PushButton1;
    // The pixel one column in from the left edge at mid-height lies on the 3px border, so it must
    // be exactly the sheet's colour.
    const QColor drawn = button->grab().toImage().pixelColor(1, button->height() / 2);
    QCOMPARE(drawn, QColor(0x20, 0x60, 0xa0));

    // The welcome screen keeps its design colours and no skin.
    Splash* splash = nullptr;
    // The splash is found among the top-level widgets by its object name; if none carries that
    // name, the QVERIFY below fails.
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->objectName() == "Splash")
            splash = qobject_cast<Splash*>(top);
    QVERIFY(splash);
    QCOMPARE(splash->palette().color(QPalette::Window), QColor(Qt::white));
    QCOMPARE(filledWith(splash->Check1()), QColor(Qt::white));
    QVERIFY(splash->styleSheet().isEmpty());
}

void LookTest::skin_shipped_buttonFaceStaysVisible() {
    TestHost host;
    installShippedSkin(host);
    StartedWindow window(host);
    // The shipped sheet selects the window by its object name.
    QVERIFY(window.styleSheet().contains("QWidget#Form1"));
    const QImage shot = window.grab().toImage();
    const QColor face = LookAndFeel::buttonFace();
    const MainWindowControls& c = window.controls();
    auto at = [&](QWidget* widget, QPoint local) {
        return shot.pixelColor(widget->mapTo(&window, local));
    };
    // Each spot shows bare background, so all of them must show the button face even though the
    // shipped sheet is applied.
    QCOMPARE(shot.pixelColor(2, 2), face);                                // the window
    QCOMPARE(at(c.Frame3, QPoint(480, 30)), face);                        // inside a frame
    QCOMPARE(at(c.Label1[0], QPoint(c.Label1[0]->width() - 3, 3)), face); // a label
    QCOMPARE(at(c.Option1, QPoint(c.Option1->width() - 3, 3)), face);     // an option button
    // The skinned push button is blue.
    const QColor button = at(c.PushButton1, QPoint(4, c.PushButton1->height() / 2));
    // Blue must beat red by more than 40, a loose test that does not depend on the exact shade or
    // gradient.
    QVERIFY2(button.blue() > button.red() + 40, qPrintable(button.name()));
}

void LookTest::skin_unusable_ignoredAndStartupGoesOn_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("not UTF-8") << QByteArray("QPushButton { color: \xff\xfe; }");
    // The explicit length of 29 keeps the NUL and the x after it, which the literal alone would
    // cut off.
    QTest::newRow("NUL inside") << QByteArray("QPushButton { color: red; }\0x", 29);
    QTest::newRow("unbalanced") << QByteArray("QPushButton { color: red; ");
    // More than 300 KiB of comment is followed by a valid rule, so only the size can make this
    // sheet unusable.
    QTest::newRow("too large") << QByteArray("/* ") + QByteArray(300 * 1024, 'a') +
                                      QByteArray(" */ QLabel { color: red; }");
    // Picture bytes stand for a binary file that is no sheet at all.
    QTest::newRow("a picture") << readFile(kShippedAssets + "/Splash/welcome.png");
}

void LookTest::skin_unusable_ignoredAndStartupGoesOn() {
    QFETCH(QByteArray, content);
    TestHost host;
    writeFile(skinPath(host), content);
    StartedWindow window(host);

    // The presence test passed, so the colours changed; the engine had nothing to apply.
    QCOMPARE(window.palette().color(QPalette::Window), LookAndFeel::buttonFace());
    QVERIFY(window.styleSheet().isEmpty());
    for (QWidget* control : allControls(window.controls()))
        QVERIFY(control->styleSheet().isEmpty());
    // Start-up went on to its end.
    QCOMPARE(window.windowTitle(), QStringLiteral("Carvelo"));
    // Start-up leaves the Option1 setting at "True"; the default "<absent>" would show that
    // start-up never reached that point.
    QCOMPARE(host.readSetting("Option1", "<absent>"), QStringLiteral("True"));
}

// Each row gives the bytes to parse, whether they are usable, and the expected split. Rules whose
// selector is the window go to window rules and all others to control rules, each written out as
// one line ending in a newline.
void LookTest::skinEngine_parse_checksAndSplitsRules_data() {
    QTest::addColumn<QByteArray>("sheet");
    QTest::addColumn<bool>("usable");
    QTest::addColumn<QString>("windowRules");
    QTest::addColumn<QString>("controlRules");
    QTest::newRow("controls only") << QByteArray("QPushButton { color: red; }") << true << ""
                                   << "QPushButton { color: red; }\n";
    QTest::newRow("window only") << QByteArray("#Form1 { background: white; }") << true
                                 << "#Form1 { background: white; }\n"
                                 << "";
    // A selector list that mixes both sides becomes one rule per side with the same declarations,
    // and the comment is dropped.
    QTest::newRow("mixed list is split")
        << QByteArray("QWidget#Form1:!active, QLabel /* c */ { color: blue; }") << true
        << "QWidget#Form1:!active { color: blue; }\n"
        << "QLabel { color: blue; }\n";
    // Only a selector that ends at the window is a window rule; one naming a descendant of #Form1
    // goes with the controls.
    QTest::newRow("descendant of window is a control")
        << QByteArray("#Form1 QLabel { color: red; }") << true << ""
        << "#Form1 QLabel { color: red; }\n";
    // Braces and commas inside quotes neither end a block nor split the list.
    QTest::newRow("braces and comma in strings")
        << QByteArray("QLabel[text=\"a{,}\"] { font-family: \"x}\"; }") << true << ""
        << "QLabel[text=\"a{,}\"] { font-family: \"x}\"; }\n";
    // The byte order mark is removed, and multibyte UTF-8 text passes through unchanged.
    QTest::newRow("byte order mark and UTF-8")
        << QByteArray("\xef\xbb\xbfQLabel { font-family: \"Gr\xc3\xbc\xc3\x9f\"; }") << true << ""
        << QString::fromUtf8("QLabel { font-family: \"Gr\xc3\xbc\xc3\x9f\"; }\n");
    // A sheet without a single rule is unusable, even when it holds only a comment.
    QTest::newRow("empty") << QByteArray("") << false << ""
                           << "";
    QTest::newRow("comment only") << QByteArray("/* nothing */\n") << false << ""
                                  << "";
    // The length of 11 keeps the trailing NUL after the 10 visible characters.
    QTest::newRow("NUL") << QByteArray("QLabel { }\0", 11) << false << ""
                         << "";
    // The quoted text holds an incomplete UTF-8 sequence.
    QTest::newRow("bad UTF-8") << QByteArray("QLabel { font-family: \"\xc3\"; }") << false << ""
                               << "";
    QTest::newRow("unclosed rule") << QByteArray("QLabel { color: red;") << false << ""
                                   << "";
    QTest::newRow("stray closing brace") << QByteArray("QLabel { } }") << false << ""
                                         << "";
    QTest::newRow("nested braces") << QByteArray("QLabel { a { } }") << false << ""
                                   << "";
    QTest::newRow("unclosed comment") << QByteArray("QLabel { } /* x") << false << ""
                                      << "";
    QTest::newRow("unclosed string") << QByteArray("QLabel { font: \"x; }") << false << ""
                                     << "";
    QTest::newRow("no selector") << QByteArray("{ color: red; }") << false << ""
                                 << "";
    QTest::newRow("empty list entry") << QByteArray("QLabel, { color: red; }") << false << ""
                                      << "";
    QTest::newRow("declarations only") << QByteArray("color: red;") << false << ""
                                       << "";
    // At-rules are refused instead of passed through.
    QTest::newRow("at-rule") << QByteArray("@media screen { }") << false << ""
                             << "";
}

void LookTest::skinEngine_parse_checksAndSplitsRules() {
    QFETCH(QByteArray, sheet);
    QFETCH(bool, usable);
    QFETCH(QString, windowRules);
    QFETCH(QString, controlRules);
    QString why;
    const std::optional<SkinEngine::Rules> rules = SkinEngine::parse(sheet, &why);
    QCOMPARE(rules.has_value(), usable);
    // A refusal must give a reason in why and a success must leave it empty, so why.isEmpty()
    // always equals usable.
    QCOMPARE(why.isEmpty(), usable);
    if (rules) {
        QCOMPARE(rules->window, windowRules);
        QCOMPARE(rules->controls, controlRules);
    }
}

// The rows show that options 1 places control rules in the window's own sheet and options 0 places
// them on each control. frame and controls switch the window rules and the control rules on or
// off.
void LookTest::skinEngine_settings_decideWhereRulesGo_data() {
    QTest::addColumn<int>("options");
    QTest::addColumn<bool>("frame");
    QTest::addColumn<bool>("controls");
    QTest::addColumn<bool>("windowRulesOnWindow");
    QTest::addColumn<bool>("controlRulesOnWindow");
    QTest::addColumn<bool>("controlRulesOnControls");
    QTest::newRow("as start-up sets it") << 1 << true << true << true << true << false;
    QTest::newRow("own controls only") << 0 << true << true << true << false << true;
    QTest::newRow("frame only") << 1 << true << false << true << false << false;
    QTest::newRow("controls only") << 1 << false << true << false << true << false;
    QTest::newRow("nothing") << 1 << false << false << false << false << false;
}

void LookTest::skinEngine_settings_decideWhereRulesGo() {
    QFETCH(int, options);
    QFETCH(bool, frame);
    QFETCH(bool, controls);
    QFETCH(bool, windowRulesOnWindow);
    QFETCH(bool, controlRulesOnWindow);
    QFETCH(bool, controlRulesOnControls);
    TestHost host;
    // The sheet holds one window rule and one control rule, so each placement can be seen
    // separately.
    writeFile(skinPath(host), "#Form1 { background: #eeeeee; }\nQPushButton { color: red; }\n");
    MainWindow window(host.services());
    // The dialog is a child of the window and is deleted with it.
    auto* owned = new QDialog(&window); // a window the main window owns
    SkinEngine engine(host, host);
    // The skin is loaded by its path in the program's own form, and the host resolves that path to
    // the file written at skinPath.
    QVERIFY(engine.LoadSkin("C:\\Carvelo\\x\\o.cjs", QString()));
    engine.setApplyOptions(options);
    engine.setApplyFrame(frame);
    engine.setApplyControls(controls);

    engine.ApplyWindow(window);

    QCOMPARE(window.styleSheet().contains("#Form1"), windowRulesOnWindow);
    QCOMPARE(window.styleSheet().contains("QPushButton"), controlRulesOnWindow);
    // Frame3 and PushButton1 stand for all the controls; only with options 0 do they carry the
    // control rules on their own sheets.
    QCOMPARE(window.controls().Frame3->styleSheet().contains("QPushButton"),
             controlRulesOnControls);
    QCOMPARE(window.controls().PushButton1->styleSheet().contains("QPushButton"),
             controlRulesOnControls);
    // Only the window's own sheet reaches the windows it owns; nothing is put on them.
    QVERIFY(owned->styleSheet().isEmpty());
}

void LookTest::skinEngine_relativePicture_foundBesideSkin() {
    TestHost host;
    writeFile(skinPath(host), "QComboBox::down-arrow { image: url(down.png); }\n"
                              "QLabel { image: url(\"/abs/a.png\"); }\n");
    SkinEngine engine(host, host);
    QVERIFY(engine.LoadSkin("C:\\Carvelo\\x\\o.cjs", QString()));
    // A relative url is rewritten to the quoted native path beside the skin, while an absolute url
    // is only quoted.
    const QString native = host.nativeApplicationPath() + "/x/down.png";
    QVERIFY2(engine.rules()->controls.contains("url(\"" + native + "\")"),
             qPrintable(engine.rules()->controls));
    QVERIFY(engine.rules()->controls.contains("url(\"/abs/a.png\")"));
    // A failed load leaves the engine unloaded, even though a skin was loaded before it.
    QVERIFY(!engine.LoadSkin("C:\\Carvelo\\x\\missing.cjs", QString()));
    QVERIFY(!engine.isLoaded());
}

// Rows cover every hover area from three starting pointers: 0, 11 and 99. Over a push button the
// pointer becomes 99 and over any other area 0, except that 11 is kept wherever the mouse moves.
void LookTest::hover_eachArea_asksForItsPointer_data() {
    QTest::addColumn<QString>("area");
    QTest::addColumn<int>("before");
    QTest::addColumn<int>("after");
    const QStringList buttons{"PushButton1", "PushButton2", "PushButton3",
                              "PushButton4", "PushButton5", "PushButton6"};
    const QStringList others{"Form1",     "Frame3", "fraComputerToUSB", "fraUSBToComputer",
                             "ListView1", "Text1"};
    for (const int before : {0, 11, 99}) {
        for (const QString& name : buttons)
            QTest::addRow("%s from %d", qPrintable(name), before)
                << name << before << (before == 11 ? 11 : 99);
        for (const QString& name : others)
            QTest::addRow("%s from %d", qPrintable(name), before)
                << name << before << (before == 11 ? 11 : 0);
    }
}

void LookTest::hover_eachArea_asksForItsPointer() {
    QFETCH(QString, area);
    QFETCH(int, before);
    QFETCH(int, after);
    TestHost host;
    writeFile(host.nativeApplicationPath() + "/HAND-M.CUR",
              readFile(kShippedAssets + "/HAND-M.CUR"));
    StartedWindow window(host);
    // The shipped hand must load, or the rows expecting a bitmap pointer could not pass.
    QVERIFY(window.handPointer().has_value());
    window.setMousePointer(before);
    QWidget* widget = ::area(window, area);
    QVERIFY(widget);

    moveOver(widget);

    QCOMPARE(window.mousePointer(), after);
    // 11 shows the wait pointer, 99 the hand as a bitmap cursor and 0 the arrow.
    const Qt::CursorShape shape = after == 11   ? Qt::WaitCursor
                                  : after == 99 ? Qt::BitmapCursor
                                                : Qt::ArrowCursor;
    QCOMPARE(window.cursor().shape(), shape);
    // The hand's hot spot must be at (13, 4), where the shipped cursor places it.
    if (after == 99)
        QCOMPARE(window.cursor().hotSpot(), QPoint(13, 4));
}

void LookTest::hover_buttonThenDropDown_keepsHand() {
    TestHost host;
    writeFile(host.nativeApplicationPath() + "/HAND-M.CUR",
              readFile(kShippedAssets + "/HAND-M.CUR"));
    StartedWindow window(host);
    const MainWindowControls& c = window.controls();

    moveOver(c.PushButton2);
    moveOver(c.Combo1); // no hover handling of its own
    moveOver(c.Label1[0]);

    // Passing over the drop-down list and a label keeps the hand set by the push button, and the
    // drop-down list shows it too.
    QCOMPARE(window.mousePointer(), 99);
    QCOMPARE(c.Combo1->cursor().shape(), Qt::BitmapCursor);

    moveOver(c.fraUSBToComputer); // an area that resets it
    QCOMPARE(window.mousePointer(), 0);
    // Once the frame resets the pointer, the drop-down list is back to the arrow.
    QCOMPARE(c.Combo1->cursor().shape(), Qt::ArrowCursor);
}

void LookTest::hourglass_set_coversEveryControlThenOwnPointersBack() {
    TestHost host;
    writeFile(host.nativeApplicationPath() + "/HAND-M.CUR",
              readFile(kShippedAssets + "/HAND-M.CUR"));
    StartedWindow window(host);
    const MainWindowControls& c = window.controls();
    QList<QWidget*> everything = allControls(c);
    // The list's viewport has a cursor of its own apart from the view, so it is checked as well.
    everything.append(c.ListView1->viewport());
    auto shapeOver = [](QWidget* control) { return control->cursor().shape(); };
    // Each control's own shape is recorded first, so the return from the hourglass can be compared
    // with it.
    QHash<QWidget*, Qt::CursorShape> own;
    for (QWidget* control : everything)
        own.insert(control, shapeOver(control));
    QCOMPARE(own.value(c.Text1), Qt::IBeamCursor); // the text boxes carry their own

    // The hourglass must reach every control, including the text boxes that carry their own
    // I-beam.
    window.setMousePointer(11);
    for (QWidget* control : everything)
        QVERIFY2(shapeOver(control) == Qt::WaitCursor, qPrintable(control->objectName()));

    // Back at 0, each control must regain exactly the shape it had, not simply the arrow.
    window.setMousePointer(0);
    for (QWidget* control : everything)
        QVERIFY2(shapeOver(control) == own.value(control), qPrintable(control->objectName()));
    moveOver(c.PushButton1);
    QCOMPARE(shapeOver(c.PushButton1), Qt::BitmapCursor); // the hand is back
    QCOMPARE(shapeOver(c.Text1), Qt::IBeamCursor);
}

// The "missing" row writes no file. The other rows write a file that cannot give a cursor: empty,
// plain text, or only the first 22 bytes of the real file.
void LookTest::handPointer_unusableFile_startupGoesOnWithoutHand_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("present");
    QTest::newRow("missing") << QByteArray() << false;
    QTest::newRow("empty") << QByteArray() << true;
    QTest::newRow("text") << QByteArray("not a cursor") << true;
    QTest::newRow("cursor header only")
        << readFile(kShippedAssets + "/HAND-M.CUR").left(22) << true;
}

void LookTest::handPointer_unusableFile_startupGoesOnWithoutHand() {
    QFETCH(QByteArray, content);
    QFETCH(bool, present);
    TestHost host;
    if (present)
        writeFile(host.nativeApplicationPath() + "/HAND-M.CUR", content);
    StartedWindow window(host);

    // The title shows that start-up ran to its end.
    QCOMPARE(window.windowTitle(), QStringLiteral("Carvelo"));
    QVERIFY(!window.handPointer().has_value());
    moveOver(window.controls().PushButton1);
    // The pointer value still becomes 99 over a push button; only the drawn shape falls back.
    QCOMPARE(window.mousePointer(), 99);
    // Without the hand the platform's default pointer shows.
    QCOMPARE(window.cursor().shape(), Qt::ArrowCursor);
}

void LookTest::handPointer_shippedFile_readWithHotSpotAtFingertip() {
    const QByteArray data = readFile(kShippedAssets + "/HAND-M.CUR");
    // The file must be longer than the 22 bytes the header-only row keeps.
    QVERIFY(data.size() > 22);
    const Picture hand = PictureLoader::fromData(data);
    QCOMPARE(hand.image.size(), QSize(32, 32));
    QCOMPARE(hand.hotSpot, QPoint(13, 4));
    // Converting to ARGB32 makes each pixel's alpha readable.
    const QImage image = hand.image.convertToFormat(QImage::Format_ARGB32);
    QCOMPARE(qAlpha(image.pixel(hand.hotSpot)), 255); // the fingertip's outline
    QCOMPARE(qGray(image.pixel(hand.hotSpot)), 0);
    QCOMPARE(qAlpha(image.pixel(0, 0)), 0); // around the hand: transparent
    QCOMPARE(qAlpha(image.pixel(31, 31)), 0);
    QCOMPARE(image.pixel(15, 14), qRgb(255, 255, 255)); // inside the hand: white
}

void LookTest::icon_builtIn_setOnWindow() {
    TestHost host;
    StartedWindow window(host);
    QVERIFY(!window.windowIcon().isNull());
    // The icon must provide a pixmap at the full 256 by 256 size that is asked for.
    QCOMPARE(window.windowIcon().pixmap(256, 256).size(), QSize(256, 256));
}

void LookTest::darkPalette_titlesAndCaptions_readable_data() {
    QTest::addColumn<bool>("skin");
    QTest::newRow("without the skin") << false;
    QTest::newRow("with the shipped skin") << true;
}

void LookTest::darkPalette_titlesAndCaptions_readable() {
    QFETCH(bool, skin);
    // The dark palette is set before the window is built and stays for the whole test, so the
    // window starts up under it.
    const DarkPalette dark;
    TestHost host;
    if (skin)
        installShippedSkin(host);
    StartedWindow window(host);
    QVERIFY(window.showExposed());
    const MainWindowControls& c = window.controls();
    // Both pages are checked, each with the captions it shows: the option group and its two
    // buttons, plus the shown page's frame and, on the computer-to-card page, its two option
    // buttons.
    for (bool cardToComputer : {true, false}) {
        (cardToComputer ? c.Option1 : c.Option2)->setChecked(true);
        QList<QWidget*> captions{c.Frame3, c.Option1, c.Option2};
        if (cardToComputer)
            captions.append(c.fraUSBToComputer);
        else
            captions.append({c.fraComputerToUSB, c.Option3, c.Option4});
        for (QWidget* widget : captions) {
            const double ratio = drawnContrast(widget, captionRect(widget));
            // A ratio of at least 4.5 is required, and the failure message gives the widget's name
            // and its ratio to two decimals.
            QVERIFY2(ratio >= 4.5, qPrintable(QStringLiteral("%1: contrast %2")
                                                  .arg(widget->objectName())
                                                  .arg(ratio, 0, 'f', 2)));
        }
    }
}

QTEST_MAIN(LookTest)
void LookTest::decoration_startup_waitsForMapNotForFirstPaint() {
    TestHost host;
    installShippedSkin(host);
    MainWindow window(host.services());
    // What the window looks like when it is first painted.
    struct FirstPaint : QObject {
        // Stays empty until the first paint and is never overwritten after it.
        std::optional<bool> skinned;
        // The filter records, at the first Paint event the window gets, whether a sheet is set.
        // Returning false lets every event through unchanged.
        bool eventFilter(QObject* watched, QEvent* event) override {
            if (event->type() == QEvent::Paint && !skinned)
                skinned = !static_cast<QWidget*>(watched)->styleSheet().isEmpty();
            return false;
        }
    } firstPaint;
    window.installEventFilter(&firstPaint);

    window.Form_Load();
    QVERIFY(!window.decorated()); // nothing of it delays the map
    window.show();

    // The wait lasts until a first paint has happened, and by then the sheet, the decorated state
    // and the icon must all be in place.
    QTRY_VERIFY(firstPaint.skinned.has_value());
    QVERIFY(*firstPaint.skinned);
    QVERIFY(window.decorated());
    QVERIFY(!window.windowIcon().isNull());
}

#include "tst_look.moc"
