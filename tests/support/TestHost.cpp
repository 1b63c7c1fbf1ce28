/*
 * Implements every service the main window takes on one object. Files go through the real
 * LocalFileSystem below a temporary folder whose drive_<letter> folders stand for drives. Dialog
 * answers, message-box answers and random numbers come from scripts, while shell, desktop and
 * clock calls are only recorded. Overrides let a test fail attribute queries, set filesystem types
 * per letter, and hook yields, message boxes and the flush worker. The destructor removes the
 * whole tree by raw bytes.
 */
#include "TestHost.h"

#include "host/PictureLoader.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>

#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

namespace carvelo {

namespace {

// Removes by bytes, so names that are no text (which QDir cannot name) go too; never
// follows a link or enters another filesystem mounted inside.
int removeEntry(const char* path, const struct stat*, int flag, struct FTW*) {
    // With FTW_DEPTH a folder comes as FTW_DP after its contents, so rmdir finds it empty; every
    // other entry, links included, is unlinked.
    if (flag == FTW_DP)
        ::rmdir(path);
    else
        ::unlink(path);
    return 0;
}

} // namespace

// The files are looked up through this host's own drive letters and repaint through its own
// event loop; the home folder is drive C's root.
TestHost::TestHost() : LocalFileSystem(*this, *this, QString()) {
    // Settings live in the temporary folder, so each host starts without any.
    m_settingsFile = m_root.filePath(QStringLiteral("settings/Carvelo.conf"));
    m_settings = std::make_unique<QSettings>(m_settingsFile, QSettings::IniFormat);
    addDrive(QLatin1Char('C'), DriveType::Fixed);
    QDir().mkpath(nativeRootOf(QLatin1Char('C')) + QStringLiteral("/Carvelo"));
    m_applicationPath = QStringLiteral("C:\\Carvelo");
    // The copies obey the filesystem types the test gives its drives, as they obey a real card's.
    probe().filesystemType = [this](const QByteArray& nativeFolder) {
        // The folder is lettered through this host's table, and the first character of that
        // lettered path picks the type; a folder outside every drive letters to an empty path and
        // is looked up under a null QChar.
        const QString lettered = m_table.toLettered(QFile::decodeName(nativeFolder));
        const auto found = filesystemTypes.constFind(lettered.isEmpty() ? QChar() : lettered[0]);
        return found != filesystemTypes.constEnd() ? found.value() : QString();
    };
}

TestHost::~TestHost() {
    // QSettings goes first, so its final write-back happens before the files are removed.
    m_settings.reset();
    // Links are not followed, contents come before their folder, and FTW_MOUNT leaves a filesystem
    // mounted inside untouched; at most 16 descriptors are open.
    const QByteArray root = QFile::encodeName(m_root.path());
    ::nftw(root.constData(), removeEntry, 16, FTW_PHYS | FTW_DEPTH | FTW_MOUNT);
}

QString TestHost::addDrive(QChar letter, DriveType type, const QString& label, bool ready) {
    const QString folder = m_root.filePath(QStringLiteral("drive_") + letter);
    // A drive that is not ready gets no folder, though it is still listed.
    if (ready)
        QDir().mkpath(folder);
    addDriveAt(letter, type, label, folder, ready);
    return folder;
}

void TestHost::addDriveAt(QChar letter, DriveType type, const QString& label,
                          const QString& nativeRoot, bool ready) {
    Drive drive;
    drive.letter = letter.toUpper();
    drive.type = type;
    drive.label = label;
    drive.ready = ready;
    drive.nativeRoot = QDir::cleanPath(nativeRoot);
    // A drive already under the same upper-case letter is replaced.
    m_driveList.erase(std::remove_if(m_driveList.begin(), m_driveList.end(),
                                     [&](const Drive& d) { return d.letter == drive.letter; }),
                      m_driveList.end());
    m_driveList.append(drive);
    rebuildTable();
}

void TestHost::rebuildTable() {
    m_table = DriveTable(m_driveList);
    // Without a drive C the home folder becomes an empty string.
    setHomeFolder(nativeRootOf(QLatin1Char('C')));
}

QString TestHost::nativeRootOf(QChar letter) const {
    const Drive* drive = m_table.find(letter);
    return drive ? drive->nativeRoot : QString();
}

QStringList TestHost::messageTexts() const {
    QStringList texts;
    for (const Message& message : messages)
        texts.append(message.text);
    return texts;
}

QString TestHost::readSetting(const QString& key, const QString& defaultValue) {
    const QVariant value = m_settings->value(QStringLiteral("Carvelo/") + key);
    return value.isValid() ? value.toString() : defaultValue;
}

void TestHost::writeSetting(const QString& key, const QString& value) {
    m_settings->setValue(QStringLiteral("Carvelo/") + key, value);
    m_settings->sync();
}

QStringList TestHost::listSubfolders(const QString& folder, QStringList* files) {
    QStringList names = LocalFileSystem::listSubfolders(folder, files);
    // A folder whose attributes are made to fail is not known to be a folder.
    if (!failingAttributes.isEmpty()) {
        QString base = folder;
        // The separator lets C:\Photos and Trip join as C:\Photos\Trip, which is made native and
        // cleaned to match the set.
        if (!base.endsWith(QLatin1Char('\\')))
            base += QLatin1Char('\\');
        names.removeIf([&](const QString& name) {
            return failingAttributes.contains(QDir::cleanPath(toNative(base + name)));
        });
    }
    return names;
}

int TestHost::fileAttributes(const QString& path) {
    // The cleaned native path is matched, and a match throws before the real query runs.
    if (failingAttributes.contains(QDir::cleanPath(toNative(path))))
        throw HostError(QStringLiteral("Bad file name or number"));
    return LocalFileSystem::fileAttributes(path);
}

void TestHost::flushWrites() {
    ++flushCalls;
    LocalFileSystem::flushWrites();
}

void TestHost::flushOnWorker() {
    if (duringFlush)
        duringFlush();
    LocalFileSystem::flushOnWorker();
}

QString TestHost::filesystemType(const QString& path) {
    // A lettered path such as e:\x is looked up under E; other paths, or letters with no entry,
    // get the real type.
    if (path.size() >= 2 && path[1] == QLatin1Char(':')) {
        const auto found = filesystemTypes.constFind(path[0].toUpper());
        if (found != filesystemTypes.constEnd())
            return found.value();
    }
    return LocalFileSystem::filesystemType(path);
}

void TestHost::shellOpen(const QString& file, const QString& workingFolder, int showCommand) {
    shellRequests.append({file, workingFolder, showCommand});
}

void TestHost::setTaskbarProgress(double fraction, bool visible) {
    taskbar.append({fraction, visible});
    if (desktop)
        desktop->setProgress(fraction, visible);
}

void TestHost::notify(const QString& summary, const QString& body) {
    notifications.append({summary, body});
    if (desktop)
        desktop->notify(summary, body);
}

Picture TestHost::loadPicture(const QString& path) {
    picturesLoaded.append(path);
    return PictureLoader::load(toNative(path));
}

double TestHost::nextRandom() {
    return randomValues.isEmpty() ? 0.5 : randomValues.takeFirst();
}

void TestHost::yieldEvents() {
    ++yieldCalls;
    QCoreApplication::processEvents();
    if (onYield)
        onYield();
}

void TestHost::repaintWhileBusy() {
    ++repaintCalls;
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TestHost::waitWithEvents(int ms) {
    // No real waiting: the clock moves on and pending events are handled.
    waits.append(ms);
    QCoreApplication::processEvents();
    // From the noon default of 43200, a 1500 ms wait leaves both clocks at 43201.5.
    clockSeconds += ms / 1000.0;
}

QString TestHost::openFileDialog(QWidget*, const QString& title, const QString& filter, int) {
    fileDialogs.append({title, qtFilter(filter)});
    return fileDialogAnswers.isEmpty() ? QString() : fileDialogAnswers.takeFirst();
}

QString TestHost::browseForFolder(QWidget*, const QString& title) {
    folderBrowserTitles.append(title);
    return folderAnswers.isEmpty() ? QString() : folderAnswers.takeFirst();
}

int TestHost::showMessageBox(const QString& text, int flags, const QString& title) {
    const MessageLook shown = look(flags);
    const Message message{text, title, shown.icon, shown.buttons};
    messages.append(message);
    if (onMessage)
        onMessage(message);
    if (!messageAnswers.isEmpty())
        return messageAnswers.takeFirst();
    // With no script left, a box offering No answers No, and any other box answers OK.
    return shown.buttons.testFlag(QMessageBox::No) ? Msg::AnswerNo : Msg::AnswerOk;
}

} // namespace carvelo
