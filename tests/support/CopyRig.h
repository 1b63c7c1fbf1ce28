#pragma once

#include "StartedWindow.h"
#include "TestFiles.h"
#include "TestHost.h"
#include "common/TransferListModel.h"
#include "common/Trap.h"

#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <algorithm>
#include <functional>
#include <optional>

namespace carvelo::copytest {

// The test host with the copy-related calls recorded, failures injectable, and copies that can
// be made to only pretend, for checks of the runs' own logic.
class CopyTestHost : public TestHost {
public:
    struct Call {
        QString op;
        QString first;
        QString second;
        QString text() const {
            return second.isNull()
                       ? op + QLatin1Char(' ') + first
                       : op + QLatin1Char(' ') + first + QStringLiteral(" -> ") + second;
        }
    };

    QList<Call> calls;
    // Whether each copyFiles and copyFolders call was told its destination is the home folder.
    QList<bool> homeOptions;
    // Asked before every recorded operation; a description makes the operation fail with it.
    std::function<std::optional<QString>(const Call&)> failWhen;
    // Copies are recorded and advance the progress by fakeCopyBytes, one file arriving, without
    // touching the disk; measureBytes answers fakeMeasure.
    bool fakeCopies = false;
    qint64 fakeCopyBytes = 100;
    qint64 fakeMeasure = 400;
    std::function<void()> onRepaint;

    // Fails every call of one operation with one description.
    void failAll(const QString& op, const QString& description) {
        failWhen = [op, description](const Call& call) -> std::optional<QString> {
            if (call.op == op)
                return description;
            return std::nullopt;
        };
    }

    QStringList callTexts(const QString& op = QString()) const {
        QStringList texts;
        for (const Call& call : calls)
            if (op.isEmpty() || call.op == op)
                texts.append(call.text());
        return texts;
    }

    // The messages shown, a report as "E<line> <description>", any other box as its text.
    QStringList shown() const {
        QStringList out;
        for (const Message& message : messages) {
            if (message.title != Trap::reportTitle()) {
                out.append(message.text);
                continue;
            }
            const QString description = message.text.section(QStringLiteral("\r\n"), 0, 0);
            const qsizetype at = message.text.indexOf(QStringLiteral("at line "));
            const QString line = message.text.mid(at + 8).section(QLatin1Char('\r'), 0, 0);
            out.append(QStringLiteral("E") + line + QLatin1Char(' ') + description);
        }
        return out;
    }

    QStringList listDirectory(const QString& pattern, int mask, int maxNames = -1) override {
        record({QStringLiteral("listDirectory"), pattern, {}});
        return TestHost::listDirectory(pattern, mask, maxNames);
    }
    void makeFolder(const QString& path) override {
        record({QStringLiteral("makeFolder"), path, {}});
        TestHost::makeFolder(path);
    }
    void copyFiles(const SourceFolder& source, const QString& destinationFolder, bool overwrite,
                   CopyProgress* progress = nullptr, const CopyOptions& options = {}) override {
        record({QStringLiteral("copyFiles"), described(source), destinationFolder});
        homeOptions.append(options.skipHiddenRootEntries);
        if (!pretend(progress))
            TestHost::copyFiles(source, destinationFolder, overwrite, progress, options);
    }
    void copyFolders(const SourceFolder& source, const QString& destinationFolder, bool overwrite,
                     CopyProgress* progress = nullptr, const CopyOptions& options = {}) override {
        record({QStringLiteral("copyFolders"), described(source), destinationFolder});
        homeOptions.append(options.skipHiddenRootEntries);
        if (!pretend(progress))
            TestHost::copyFolders(source, destinationFolder, overwrite, progress, options);
    }
    void copyFolder(const QString& sourceFolder, const QString& destinationFolder,
                    CopyProgress* progress = nullptr) override {
        record({QStringLiteral("copyFolder"), sourceFolder, destinationFolder});
        if (!pretend(progress))
            TestHost::copyFolder(sourceFolder, destinationFolder, progress);
    }
    void copySingleFile(const QString& source, const QString& destination,
                        CopyProgress* progress = nullptr) override {
        record({QStringLiteral("copySingleFile"), source, destination});
        if (!pretend(progress))
            TestHost::copySingleFile(source, destination, progress);
    }
    qint64 measureBytes(const SourceFolder& source, bool folders,
                        const std::function<void()>& whileCounting = {}) override {
        if (fakeCopies)
            return fakeMeasure;
        return TestHost::measureBytes(source, folders, whileCounting);
    }
    // A source as the calls record it: the folder, then "*" for every entry or the name.
    static QString described(const SourceFolder& source) {
        return source.folder + (source.all() ? QStringLiteral("*") : source.name);
    }
    void flushWrites() override {
        record({QStringLiteral("flushWrites"), {}, {}});
        TestHost::flushWrites();
    }
    void repaintWhileBusy() override {
        TestHost::repaintWhileBusy();
        if (onRepaint)
            onRepaint();
    }
    QString browseForFolder(QWidget* owner, const QString& title) override {
        record({QStringLiteral("browseForFolder"), title, {}});
        return TestHost::browseForFolder(owner, title);
    }

private:
    void record(const Call& call) {
        calls.append(call);
        if (failWhen)
            if (const std::optional<QString> description = failWhen(call))
                throw HostError(*description);
    }
    bool pretend(CopyProgress* progress) {
        if (fakeCopies && progress) {
            progress->advance(fakeCopyBytes);
            progress->fileArrived();
        }
        return fakeCopies;
    }
};

// A main window over the copy test host with drives C: and D: (fixed) and E: (a card labelled
// SANDISK), after start-up. A rig made to start later leaves start-up until start() or the first
// choice of a direction, so that a case can first lay out what start-up reads.
struct CopyRig {
    using Start = StartedWindow::Start;

    CopyTestHost host;
    StartedWindow window{host, Start::Later};

    explicit CopyRig(Start when = Start::Now) {
        host.addDrive(QLatin1Char('D'), DriveType::Fixed, QStringLiteral("DATA"));
        host.addDrive(QLatin1Char('E'), DriveType::Removable, QStringLiteral("SANDISK"));
        if (when == Start::Now)
            start();
    }

    // Runs start-up, once.
    void start() {
        if (window.started())
            return;
        window.start();
        // Only what the commands under test ask for counts.
        host.calls.clear();
    }

    const MainWindowControls& c() const { return window.controls(); }

    // Card E: to the fixed drive C:, as the pickers leave it: Text1 C:\SANDISK\, Text2 E:\.
    void cardToComputer() {
        start();
        c().Option1->setChecked(true);
        c().Combo2->setCurrentIndex(0);
        c().Combo1->setCurrentIndex(0);
    }
    // The list to card E:, as the picker leaves it: Text3 E:\From_PC\.
    void listToCard() {
        start();
        c().Option2->setChecked(true);
        c().Combo3->setCurrentIndex(0);
    }
    void startCopying() { c().PushButton1->click(); }

    QString native(const QString& lettered) { return host.toNative(lettered); }
    void write(const QString& lettered, const QByteArray& content = QByteArrayLiteral("x")) {
        writeFile(native(lettered), content);
    }
    QByteArray read(const QString& lettered) {
        QFile file(native(lettered));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }
    bool exists(const QString& lettered) { return QFileInfo::exists(native(lettered)); }
    // Every file below a lettered folder, relative, with / between names, sorted.
    QStringList tree(const QString& lettered) {
        const QString root = native(lettered);
        QStringList files;
        QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            files.append(QDir(root).relativeFilePath(it.next()));
        files.sort();
        return files;
    }
};

inline QString report(int line, const QString& description) {
    return QStringLiteral("E%1 %2").arg(line).arg(description);
}

} // namespace carvelo::copytest
