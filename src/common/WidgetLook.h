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
// Fills a control's background with one colour, and gives its text a colour that reads on it.
void setBackground(QWidget* widget, const QColor& colour);
// The text colour to pair with a fixed background: preferred (the desktop's own) when it reads
// well there (a contrast ratio of at least 4.5), otherwise black or white, whichever stands out.
QColor readableTextOn(const QColor& background, const QColor& preferred);

} // namespace WidgetLook

} // namespace carvelo
