#include "common/WidgetLook.h"

#include <QPalette>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace carvelo::WidgetLook {

namespace {

// WCAG relative luminance and contrast ratio (1 to 21).
double luminance(const QColor& colour) {
    auto channel = [](double value) {
        return value <= 0.03928 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
    };
    const QColor rgb = colour.toRgb();
    return 0.2126 * channel(rgb.redF()) + 0.7152 * channel(rgb.greenF()) +
           0.0722 * channel(rgb.blueF());
}

double contrast(const QColor& a, const QColor& b) {
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

} // namespace

int toPixels(int twips) {
    return qRound(twips / 15.0);
}

QRect toPixels(QRect twips) {
    return QRect(toPixels(twips.left()), toPixels(twips.top()), toPixels(twips.width()),
                 toPixels(twips.height()));
}

QColor readableTextOn(const QColor& background, const QColor& preferred) {
    if (contrast(background, preferred) >= 4.5)
        return preferred;
    return contrast(background, Qt::black) >= contrast(background, Qt::white) ? QColor(Qt::black)
                                                                              : QColor(Qt::white);
}

void setBackground(QWidget* widget, const QColor& colour) {
    // Buttons fill with their button colour, other widgets with their window colour. A fixed
    // background comes with a text colour that reads on it, so a dark desktop palette (light
    // text) does not leave white text on a white control.
    QPalette palette = widget->palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        const QColor text = readableTextOn(colour, palette.color(group, widget->foregroundRole()));
        palette.setColor(group, QPalette::WindowText, text);
        palette.setColor(group, widget->foregroundRole(), text);
    }
    palette.setColor(QPalette::Window, colour);
    palette.setColor(widget->backgroundRole(), colour);
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

} // namespace carvelo::WidgetLook
