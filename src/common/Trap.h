#pragma once

#include "engine/HostError.h"
#include "host/Dialogs.h"

#include <QString>

#include <exception>
#include <functional>
#include <utility>

namespace carvelo {

// The error trap of a push-button handler: a failing step shows the "Application Error" report
// naming the handler and the step's number, and the handler goes on with the next step.
class Trap {
public:
    Trap(Dialogs& dialogs, QString handler) : m_dialogs(dialogs), m_handler(std::move(handler)) {}

    // An action: a failure is reported and skipped.
    template <class Action> void step(int line, Action&& action) {
        m_lastKind = HostError::Kind::Other;
        try {
            std::forward<Action>(action)();
        } catch (const HostError& error) {
            m_lastKind = error.kind();
            m_filesNotCopied += error.filesNotCopied();
            report(error.description(), line);
        } catch (const std::exception& error) {
            report(QString::fromLocal8Bit(error.what()), line);
        }
    }

    // A test: a failure is reported and counts as a test that held.
    template <class Test> bool test(int line, Test&& check) {
        try {
            return std::forward<Test>(check)();
        } catch (const HostError& error) {
            report(error.description(), line);
        } catch (const std::exception& error) {
            report(QString::fromLocal8Bit(error.what()), line);
        }
        return true;
    }

    // The report's text, to the character.
    static QString composeReport(const QString& description, const QString& handler, int line);
    static QString reportTitle() { return QStringLiteral("Application Error"); }

    int reportCount() const { return m_reports; }
    // The files the failed steps say they did not copy.
    int filesNotCopied() const { return m_filesNotCopied; }
    // Runs just before each report shows.
    void setBeforeReport(std::function<void()> hook) { m_beforeReport = std::move(hook); }
    // Whether the last step failed because its destination is full or gone.
    bool lastStepEndedDestination() const { return HostError::endsDestination(m_lastKind); }

private:
    void report(const QString& description, int line);

    Dialogs& m_dialogs;
    QString m_handler;
    int m_reports = 0;
    int m_filesNotCopied = 0;
    std::function<void()> m_beforeReport;
    HostError::Kind m_lastKind = HostError::Kind::Other;
};

} // namespace carvelo
