#pragma once

#include <QLocale>
#include <QString>

class QTranslator;

namespace carvelo {

// Loads Qt's own translations (qtbase_<language>) for a locale into translator, so Qt's dialogs
// and standard buttons speak the user's language; the program's own texts are not translated.
// Looks in Qt's translations folder unless another folder is given. False when the locale has
// none (English, or the translations are not installed): Qt then keeps its English texts.
bool loadQtTranslations(QTranslator& translator, const QLocale& locale,
                        const QString& folder = QString());

} // namespace carvelo
