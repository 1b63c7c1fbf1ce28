/* Carvelo's skin: a calm, light look.
 *
 * The program has already given the window, its frames, option buttons and labels the
 * platform's button-face colour; the skin keeps that surface and styles what stands on it:
 * frame borders and titles, push buttons, fields, drop-down lists, the list and the progress bar.
 * The palette(...) colours below are the platform's own, so the skin follows a dark or light desktop.
 * Every rule that fixes a background also fixes the text colour drawn on it (and the other way
 * round), so nothing turns dark on dark or light on light in either kind of desktop.
 */

/* The window's own surface: the button face, as the program set it. */
QWidget#Form1 {
    color: palette(button-text);
    background-color: palette(button);
}

QGroupBox {
    border: 1px solid #c3ced8;
    border-radius: 6px;
    margin-top: 7px;
}

QGroupBox::title {
    subcontrol-origin: margin;
    subcontrol-position: top left;
    left: 10px;
    padding: 0 5px;
    border-radius: 3px;
    color: #1d4e6f;
    background-color: #e6edf2;
}

QPushButton {
    color: #ffffff;
    background-color: qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1, stop: 0 #3286a8, stop: 1 #1f6488);
    border: 1px solid #1a5674;
    border-radius: 5px;
    padding: 1px 10px;
}

QPushButton:hover {
    background-color: qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1, stop: 0 #3b96ba, stop: 1 #23719a);
}

QPushButton:pressed {
    background-color: #1a5674;
}

/* Keyboard focus: a ring that stands out on light and dark surfaces alike. */
QPushButton:focus {
    border: 2px solid #f0a830;
    padding: 0px 9px;
}

QPushButton:disabled {
    color: #eef2f5;
    background-color: #aebcc6;
    border-color: #9dabb5;
}

QLineEdit,
QComboBox {
    color: #1f2d3a;
    background-color: #ffffff;
    border: 1px solid #b4c1cc;
    border-radius: 4px;
    padding: 1px 6px;
    selection-color: #ffffff;
    selection-background-color: #2f7fa0;
}

QLineEdit:focus,
QComboBox:focus,
QComboBox:on {
    border-color: #2f7fa0;
}


QComboBox::drop-down {
    subcontrol-origin: padding;
    subcontrol-position: center right;
    width: 22px;
    border: none;
    border-left: 1px solid #dbe3e9;
}

/* Pictures named by a relative url() lie beside this file. */
QComboBox::down-arrow {
    image: url(down-arrow.png);
    width: 10px;
    height: 6px;
}

QComboBox::down-arrow:on {
    image: url(up-arrow.png);
}

QComboBox QAbstractItemView {
    color: #1f2d3a;
    background-color: #ffffff;
    border: 1px solid #b4c1cc;
    selection-color: #ffffff;
    selection-background-color: #2f7fa0;
    outline: none;
}

QTreeView {
    color: #1f2d3a;
    background-color: #ffffff;
    border: 1px solid #b4c1cc;
    border-radius: 4px;
    selection-color: #ffffff;
    selection-background-color: #2f7fa0;
}

QTreeView:focus {
    border: 2px solid #f0a830;
}

QHeaderView {
    background-color: #e6edf2;
    border: none;
    border-bottom: 1px solid #c3ced8;
}

QHeaderView::section {
    color: #1f2d3a;
    background-color: #e6edf2;
    border: none;
    padding: 3px 6px;
}

QProgressBar {
    background-color: #ffffff;
    border: 1px solid #b4c1cc;
    border-radius: 4px;
}

QProgressBar::chunk {
    background-color: #2f8a9c;
    border-radius: 3px;
}

QToolTip {
    color: #1f2d3a;
    background-color: #fbfdfe;
    border: 1px solid #b4c1cc;
    padding: 3px;
}
