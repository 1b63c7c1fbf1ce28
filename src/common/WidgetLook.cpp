#include "common/WidgetLook.h"

#include <QPalette>
#include <QWidget>

namespace carvelo::WidgetLook {

int toPixels(int twips) {
    return qRound(twips / 15.0);
}

QRect toPixels(QRect twips) {
    return QRect(toPixels(twips.left()), toPixels(twips.top()), toPixels(twips.width()),
                 toPixels(twips.height()));
}

void setBackground(QWidget* widget, const QColor& colour) {
    // Buttons fill with their button colour, other widgets with their window colour.
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, colour);
    palette.setColor(widget->backgroundRole(), colour);
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

} // namespace carvelo::WidgetLook
