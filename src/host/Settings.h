/*
 * The abstract settings store: text values read by key with a fallback default, and written by
 * key; only subclasses construct it, and it cannot be copied.
 */
#pragma once

#include "engine/HostError.h"

#include <QString>

namespace carvelo {

// The settings store: texts under group "Carvelo".
class Settings {
public:
    virtual ~Settings() = default;

    virtual QString readSetting(const QString& key, const QString& defaultValue) = 0;
    virtual void writeSetting(const QString& key, const QString& value) = 0;

protected:
    Settings() = default;
    Settings(const Settings&) = delete;
    Settings& operator=(const Settings&) = delete;
};

} // namespace carvelo
