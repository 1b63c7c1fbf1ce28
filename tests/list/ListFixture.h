#pragma once

#include "StartedWindow.h"
#include "TestFiles.h"
#include "TestHost.h"
#include "common/TransferListModel.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QPushButton>
#include <QRadioButton>
#include <QStringList>
#include <QTest>

#include <memory>

namespace carvelo::listtest {

// A started main window showing the computer-to-card direction, in files or folders mode,
// with its list model under a model tester.
struct ListFixture {
    explicit ListFixture(bool foldersMode = false) {
        window.controls().Option2->setChecked(true);
        (foldersMode ? window.controls().Option4 : window.controls().Option3)->setChecked(true);
        tester = std::make_unique<QAbstractItemModelTester>(
            &list(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    }

    TransferListModel& list() { return window.transferList(); }
    const MainWindowControls& c() const { return window.controls(); }

    // Every row as "text|marker".
    QStringList rows() {
        QStringList all;
        for (int i = 0; i < list().count(); ++i)
            all.append(list().text(i) + QLatin1Char('|') + list().markerText(i));
        return all;
    }

    TestHost host;
    StartedWindow window{host};
    std::unique_ptr<QAbstractItemModelTester> tester;
};

// Creates a file (and its folders) below a native folder; returns its native path.
inline QString makeFile(const QString& nativeFolder, const QString& relative,
                        const QByteArray& content = "x") {
    const QString path = nativeFolder + QLatin1Char('/') + relative;
    writeFile(path, content);
    return path;
}

inline void makeFolder(const QString& nativeFolder, const QString& relative) {
    QDir().mkpath(nativeFolder + QLatin1Char('/') + relative);
}

// The rows a scan should give: each path with the marker.
inline QStringList marked(const QStringList& paths, const QString& marker) {
    QStringList all;
    for (const QString& path : paths)
        all.append(path + QLatin1Char('|') + marker);
    return all;
}

// The classic multiple-selection answer of the file dialog.
inline QString multiSelection(const QString& folder, const QStringList& names) {
    QString answer = folder;
    for (const QString& name : names)
        answer += QChar(0) + name;
    return answer;
}

} // namespace carvelo::listtest
