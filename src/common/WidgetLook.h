#pragma once

#include <QColor>
#include <QRect>

class QWidget;

namespace carvelo {

// Twips to pixels, and solid backgrounds: what every window of the program draws with.
namespace WidgetLook {

// 15 twips to a pixel.
int toPixels(int twips);
QRect toPixels(QRect twips);
// Fills a control's background with one colour.
void setBackground(QWidget* widget, const QColor& colour);

} // namespace WidgetLook

} // namespace carvelo
