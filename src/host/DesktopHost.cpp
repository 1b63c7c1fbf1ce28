#include "host/DesktopHost.h"

#include "host/PictureLoader.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QEventLoop>
#include <QFileDialog>
#include <QMessageBox>
#include <QPixmap>
#include <QScreen>
#include <QTime>
#include <QTimer>
#include <QUrl>

#include <cstdio>
#include <unistd.h>

namespace carvelo {

namespace {

const QString kGroup = QStringLiteral("Carvelo");

// The file dialog's classic filter "All Files (*.*)|*.*|" in Qt's form; "*.*" stands for
// every name here, with or without a dot.
QString toQtFilter(const QString& classic) {
    const QStringList parts = classic.split(QLatin1Char('|'));
    QStringList filters;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts[i + 1];
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        patterns.replace(QStringLiteral("*.*"), QStringLiteral("*"));
        QString name = parts[i];
        const qsizetype open = name.indexOf(QLatin1Char('('));
        if (open >= 0)
            name = name.left(open).trimmed();
        filters.append(name + QStringLiteral(" (") + patterns + QLatin1Char(')'));
    }
    return filters.join(QStringLiteral(";;"));
}

// Drops user input: clicks and keys held back while the window was busy were meant for a window
// that could not take them.
class DropUserInput : public QObject {
protected:
    bool eventFilter(QObject*, QEvent* event) override {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::ContextMenu:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TabletPress:
        case QEvent::TabletRelease:
        case QEvent::TabletMove:
            return true;
        default:
            return false;
        }
    }
};

// While a window is busy its user input is held back, and on X11 a close request from the desktop
// counts as user input. Behind a message box that request would be thrown away (a window blocked
// by a modal box takes no close), so what was held comes through first, the input dropped.
void deliverHeldRequests() {
    DropUserInput drop;
    QCoreApplication::instance()->installEventFilter(&drop);
    // Woken, the event loop reads what it holds even when nothing new has come in since.
    for (int round = 0; round < 2; ++round) {
        if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance())
            dispatcher->wakeUp();
        QCoreApplication::processEvents();
    }
    QCoreApplication::instance()->removeEventFilter(&drop);
}

} // namespace

DesktopHost::DesktopHost(const QString& settingsFile) : m_files(&m_drives) {
    if (settingsFile.isEmpty())
        m_settings =
            std::make_unique<QSettings>(QStringLiteral("Orvane"), QStringLiteral("Carvelo"));
    else
        m_settings = std::make_unique<QSettings>(settingsFile, QSettings::IniFormat);

    const QByteArray variable = qgetenv("CARVELO_DRIVES");
    if (!variable.isEmpty()) {
        QStringList errors;
        m_drives = DriveTable::fromVariable(QString::fromLocal8Bit(variable), &errors);
        for (const QString& error : errors)
            std::fprintf(stderr, "carvelo: %s\n", qPrintable(error));
    } else {
        QStringList errors;
        m_drives = DriveTable::detect(QStringLiteral("/"), QDir::homePath(), &errors);
        for (const QString& error : errors)
            std::fprintf(stderr, "carvelo: %s\n", qPrintable(error));
    }
    FileCopier::raiseOpenFileLimit();
    m_random.seed(std::random_device{}());
    m_sinceRepaint.start();
    m_steadyClock.start();
}

DesktopHost::~DesktopHost() = default;

bool DesktopHost::saveScreenshot(QWidget& window, const QString& nativePath) {
    return window.grab().save(nativePath, "PNG");
}

QString DesktopHost::readSetting(const QString& key, const QString& defaultValue) {
    const QVariant value = m_settings->value(kGroup + QLatin1Char('/') + key);
    if (m_settings->status() != QSettings::NoError)
        reportSettingsFailure("read");
    return value.isValid() ? value.toString() : defaultValue;
}

void DesktopHost::writeSetting(const QString& key, const QString& value) {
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
        reportSettingsFailure("written");
}

void DesktopHost::reportSettingsFailure(const char* what) {
    if (m_settingsFailureReported)
        return;
    m_settingsFailureReported = true;
    std::fprintf(stderr, "carvelo: the settings in %s cannot be %s; going on without them\n",
                 qPrintable(m_settings->fileName()), what);
}

QList<Drive> DesktopHost::drives() {
    return m_drives.drives();
}

QString DesktopHost::applicationPath() {
    return m_drives.toLettered(QCoreApplication::applicationDirPath());
}

QString DesktopHost::toLettered(const QString& nativePath) {
    return m_drives.toLettered(nativePath);
}

QString DesktopHost::toNative(const QString& letteredPath) {
    return m_drives.toNative(letteredPath);
}

QDateTime DesktopHost::lastModified(const QString& path) {
    return m_files.lastModified(path);
}

QStringList DesktopHost::listDirectory(const QString& pattern, int mask, int maxNames) {
    return m_files.listDirectory(pattern, mask, maxNames);
}

QStringList DesktopHost::listSubfolders(const QString& folder, QStringList* files) {
    return m_files.listSubfolders(folder, files);
}

int DesktopHost::fileAttributes(const QString& path) {
    return m_files.fileAttributes(path);
}

QString DesktopHost::folderIdentity(const QString& path) {
    return m_files.folderIdentity(path);
}

void DesktopHost::makeFolder(const QString& path) {
    m_files.makeFolder(path);
}

bool DesktopHost::isHomeFolder(const QString& path) {
    return m_files.isHomeFolder(path, QDir::homePath());
}

void DesktopHost::copyFiles(const QString& pattern, const QString& destinationFolder,
                            bool overwrite, CopyProgress* progress, const CopyOptions& options) {
    runCopy([&] { m_files.copyFiles(pattern, destinationFolder, overwrite, progress, options); },
            progress);
}

void DesktopHost::copyFolders(const QString& pattern, const QString& destinationFolder,
                              bool overwrite, CopyProgress* progress, const CopyOptions& options) {
    runCopy([&] { m_files.copyFolders(pattern, destinationFolder, overwrite, progress, options); },
            progress);
}

void DesktopHost::copyFolder(const QString& sourceFolder, const QString& destinationFolder,
                             CopyProgress* progress) {
    runCopy([&] { m_files.copyFolder(sourceFolder, destinationFolder, progress); }, progress);
}

void DesktopHost::beginCopyRun() {
    m_files.beginCopyRun();
}

QStringList DesktopHost::endCopyRun() {
    return m_files.endCopyRun();
}

void DesktopHost::copySingleFile(const QString& source, const QString& destination,
                                 CopyProgress* progress) {
    runCopy([&] { m_files.copySingleFile(source, destination, progress); }, progress);
}

qint64 DesktopHost::measureBytes(const QString& pattern, bool folders,
                                 const std::function<void()>& whileCounting) {
    qint64 bytes = 0;
    runWhileRepainting([&] { bytes = m_files.measureBytes(pattern, folders); }, whileCounting);
    return bytes;
}

qint64 DesktopHost::countFiles(const QString& pattern, bool folders,
                               const std::function<void()>& whileCounting) {
    qint64 files = 0;
    runWhileRepainting([&] { files = m_files.countFiles(pattern, folders); }, whileCounting);
    return files;
}

void DesktopHost::flushWrites() {
    // On a slow card this takes a minute; the window must not freeze meanwhile.
    runWhileRepainting([this] { m_files.flushWrites(); });
}

QByteArray DesktopHost::readSmallFile(const QString& path, qint64 maxBytes) {
    return m_files.readSmallFile(path, maxBytes);
}

void DesktopHost::shellOpen(const QString& file, const QString&, int) {
    QString path = file;
    if (path.size() >= 2 && path.startsWith(QLatin1Char('"')) && path.endsWith(QLatin1Char('"')))
        path = path.mid(1, path.size() - 2);
    // The desktop's file manager opens it; the outcome is not examined.
    QDesktopServices::openUrl(QUrl::fromLocalFile(m_drives.toNative(path)));
}

void DesktopHost::openWebAddress(const QString& address) {
    QDesktopServices::openUrl(QUrl(address));
}

void DesktopHost::endProgram() {
    // Settings are written as they change, so nothing is left to save: end at once, the task
    // bar's progress taken away first (a run's end already did, unless the program ends in one).
    m_desktop.finish(300);
    std::fflush(stdout);
    std::fflush(stderr);
    ::_exit(0);
}

void DesktopHost::setTaskbarProgress(double fraction, bool visible) {
    m_desktop.setProgress(fraction, visible);
}

void DesktopHost::notify(const QString& summary, const QString& body) {
    m_desktop.notify(summary, body);
}

void DesktopHost::alertWindow(QWidget* window) {
    QApplication::alert(window);
}

Picture DesktopHost::loadPicture(const QString& path) {
    return PictureLoader::load(m_drives.toNative(path));
}

double DesktopHost::secondsSinceMidnight() {
    return QTime::currentTime().msecsSinceStartOfDay() / 1000.0;
}

double DesktopHost::steadySeconds() {
    return double(m_steadyClock.nsecsElapsed()) / 1e9;
}

void DesktopHost::seedRandom(double seed) {
    m_random.seed(static_cast<std::uint64_t>(seed * 1000.0));
}

double DesktopHost::nextRandom() {
    return std::uniform_real_distribution<double>(0.0, 1.0)(m_random);
}

QRect DesktopHost::screenAreaTwips() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    return QRect(area.topLeft() * 15, area.size() * 15);
}

void DesktopHost::yieldEvents() {
    // A scan yields once per name; handling events every 10 ms keeps the window just as live
    // while the scan itself runs at the speed of the disk.
    if (m_sinceYield.isValid() && m_sinceYield.elapsed() < 10)
        return;
    QCoreApplication::processEvents();
    m_sinceYield.start();
}

void DesktopHost::waitWithEvents(int ms) {
    // A timer on the monotonic clock ends the wait; the event loop runs meanwhile.
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

void DesktopHost::repaintWhileBusy() {
    // Often enough for the desktop to see a live window, rarely enough to cost nothing.
    if (m_sinceRepaint.elapsed() < 50)
        return;
    m_sinceRepaint.restart();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

QString DesktopHost::openFileDialog(QWidget* owner, const QString& title, const QString& filter,
                                    int) {
    const QStringList picked =
        QFileDialog::getOpenFileNames(owner, title, QString(), toQtFilter(filter));
    // Files picked from several folders (recent files, a search) each keep their own folder.
    return m_drives.toDialogAnswer(picked);
}

QString DesktopHost::browseForFolder(QWidget* owner, const QString& title) {
    const QString chosen = QFileDialog::getExistingDirectory(owner, title, QDir::homePath(),
                                                             QFileDialog::ShowDirsOnly);
    if (chosen.isEmpty())
        return QString();
    QString lettered = m_drives.toLettered(chosen);
    // Only a drive root keeps its trailing backslash.
    while (lettered.endsWith(QLatin1Char('\\')) && !lettered.endsWith(QStringLiteral(":\\")))
        lettered.chop(1);
    return lettered;
}

int DesktopHost::showMessageBox(const QString& text, int flags, const QString& title) {
    deliverHeldRequests();
    QString shown = text;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QMessageBox box(QApplication::activeWindow());
    box.setWindowTitle(title);
    // File names may hold anything, markup included: they show as typed.
    box.setTextFormat(Qt::PlainText);
    box.setText(shown);
    if ((flags & 0x30) == Msg::Warning)
        box.setIcon(QMessageBox::Warning);
    if ((flags & 0x7) == Msg::YesNo) {
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        return box.exec() == QMessageBox::Yes ? Msg::AnswerYes : Msg::AnswerNo;
    }
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
    return Msg::AnswerOk;
}

} // namespace carvelo
