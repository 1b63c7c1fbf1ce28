#include "shell/QtTranslations.h"

#include <QLibraryInfo>
#include <QTranslator>

namespace carvelo {

bool loadQtTranslations(QTranslator& translator, const QLocale& locale, const QString& folder) {
    const QString where =
        folder.isEmpty() ? QLibraryInfo::path(QLibraryInfo::TranslationsPath) : folder;
    // Tries each of the locale's UI languages, de_AT before de, and stops at the first found.
    return translator.load(locale, QStringLiteral("qtbase"), QStringLiteral("_"), where);
}

} // namespace carvelo
