#pragma once

#include <QByteArray>
#include <QString>

#include <stdexcept>

namespace carvelo {

// A failed operating-system service. The description is what the error report shows.
class HostError : public std::runtime_error {
public:
    // What a caller may need to know beyond the words: a destination that is full, gone or
    // leads off its card fails every later copy to it too; a source folder that can no longer
    // be read ends the copy that reads it.
    enum class Kind { Other, DestinationFull, DestinationGone, DestinationOffCard, SourceGone };

    explicit HostError(const QString& description, Kind kind = Kind::Other)
        : std::runtime_error(description.toStdString()), m_description(description), m_kind(kind) {}
    const QString& description() const { return m_description; }
    Kind kind() const { return m_kind; }
    bool endsDestination() const { return endsDestination(m_kind); }
    static bool endsDestination(Kind kind) {
        return kind == Kind::DestinationFull || kind == Kind::DestinationGone ||
               kind == Kind::DestinationOffCard;
    }
    // Whether the copy that met it can go on with its other files.
    bool endsCopy() const { return m_kind != Kind::Other; }

    // The native path of the one file the failure concerns, empty when it concerns none; the
    // file-system layer names it in the description before the error leaves the host.
    const QByteArray& nativePath() const { return m_nativePath; }
    void setNativePath(const QByteArray& path) { m_nativePath = path; }
    void setDescription(const QString& description) { m_description = description; }
    // How many files the failed call did not copy, where it knows (0 otherwise).
    int filesNotCopied() const { return m_filesNotCopied; }
    void setFilesNotCopied(int count) { m_filesNotCopied = count; }
    // Counts more files left behind by the copy this error ended, in the description too: its
    // count grows, or one is added (the failed call's own files and the more) where none is.
    void addNotCopied(qint64 ownFiles, qint64 more);
    // "1 file not copied", "3 files not copied".
    static QString notCopiedText(qint64 count);

    // The plain description for an errno value ("Path not found", "Disk full", ...).
    static QString describeErrno(int error);
    [[noreturn]] static void throwErrno(int error) { throw HostError(describeErrno(error)); }
    // A failed write to a destination: full and vanished devices are told apart.
    static HostError destinationErrno(int error);
    [[noreturn]] static void throwDestinationErrno(int error) { throw destinationErrno(error); }

private:
    QString m_description;
    Kind m_kind = Kind::Other;
    QByteArray m_nativePath;
    int m_filesNotCopied = 0;
};

} // namespace carvelo
