#pragma once

#include "host/Settings.h"

#include <QSettings>

#include <memory>

namespace carvelo {

// The settings in QSettings. A store that cannot be read or written is said once on standard
// error; the program goes on with the values in hand.
class SettingsStore : public Settings {
public:
    // settingsFile empty: the per-user store of organization "Orvane", application "Carvelo".
    explicit SettingsStore(const QString& settingsFile = QString());
    ~SettingsStore() override;

    QString readSetting(const QString& key, const QString& defaultValue) override;
    void writeSetting(const QString& key, const QString& value) override;

private:
    void reportFailure(const char* what);

    std::unique_ptr<QSettings> m_settings;
    bool m_failureReported = false;
};

} // namespace carvelo
