#pragma once

#include <QString>

#include <stdexcept>

namespace carvelo {

// A failed operating-system service. The description is what the error report shows.
class HostError : public std::runtime_error {
public:
    explicit HostError(const QString& description)
        : std::runtime_error(description.toStdString()), m_description(description) {}
    const QString& description() const { return m_description; }

    // The plain description for an errno value ("Path not found", "Disk full", ...).
    static QString describeErrno(int error);
    [[noreturn]] static void throwErrno(int error) { throw HostError(describeErrno(error)); }

private:
    QString m_description;
};

} // namespace carvelo
