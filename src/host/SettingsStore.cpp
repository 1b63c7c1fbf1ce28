#include "host/SettingsStore.h"

#include <cstdio>

namespace carvelo {

namespace {

const QString kGroup = QStringLiteral("Carvelo");

} // namespace

SettingsStore::SettingsStore(const QString& settingsFile) {
    if (settingsFile.isEmpty())
        m_settings =
            std::make_unique<QSettings>(QStringLiteral("Orvane"), QStringLiteral("Carvelo"));
    else
        m_settings = std::make_unique<QSettings>(settingsFile, QSettings::IniFormat);
}

SettingsStore::~SettingsStore() = default;

QString SettingsStore::readSetting(const QString& key, const QString& defaultValue) {
    const QVariant value = m_settings->value(kGroup + QLatin1Char('/') + key);
    if (m_settings->status() != QSettings::NoError)
        reportFailure("read");
    return value.isValid() ? value.toString() : defaultValue;
}

void SettingsStore::writeSetting(const QString& key, const QString& value) {
    const QString name = kGroup + QLatin1Char('/') + key;
    // The store already holds this text (start-up writes the direction back every time): there
    // is nothing to write, and no flush to the disk to wait for.
    const QVariant stored = m_settings->value(name);
    if (stored.isValid() && stored.toString() == value)
        return;
    // The value stays in hand for this run even when the store cannot keep it.
    m_settings->setValue(name, value);
    // Written at once: the program may end at any moment.
    m_settings->sync();
    if (m_settings->status() != QSettings::NoError)
        reportFailure("written");
}

void SettingsStore::reportFailure(const char* what) {
    if (m_failureReported)
        return;
    m_failureReported = true;
    std::fprintf(stderr, "carvelo: the settings in %s cannot be %s; going on without them\n",
                 qPrintable(m_settings->fileName()), what);
}

} // namespace carvelo
