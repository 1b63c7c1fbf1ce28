#include "host/StartupPreload.h"

#include <QByteArray>
#include <QFile>
#include <QLibraryInfo>

#include <dlfcn.h>
#include <fontconfig/fontconfig.h>

#include <cstdint>
#include <cstring>
#include <link.h>
#include <sys/mman.h>
#include <system_error>

namespace carvelo {

namespace {

// Asks the kernel to map the code of every loaded Qt library now. The pages are already in the
// page cache; what this saves is one page fault per page on the thread that builds the window.
// Other libraries are left alone: QApplication has run most of their code by then.
int mapQtCode(dl_phdr_info* library, size_t, void*) {
    if (!library->dlpi_name || !std::strstr(library->dlpi_name, "libQt6"))
        return 0;
    constexpr std::uintptr_t pageMask = 4095;
    for (int i = 0; i < library->dlpi_phnum; ++i) {
        const ElfW(Phdr)& segment = library->dlpi_phdr[i];
        if (segment.p_type != PT_LOAD || !(segment.p_flags & PF_X) || (segment.p_flags & PF_W))
            continue;
        const std::uintptr_t start = (library->dlpi_addr + segment.p_vaddr) & ~pageMask;
        const std::uintptr_t end = library->dlpi_addr + segment.p_vaddr + segment.p_memsz;
        // Before Linux 5.14 this is refused (EINVAL); the faults then simply happen later.
        madvise(reinterpret_cast<void*>(start), end - start, MADV_POPULATE_READ);
    }
    return 0;
}

// The platform plugin QApplication is about to load, chosen the way Qt chooses it; empty when
// the name is not a plain plugin name.
QByteArray platformPluginPath() {
    QByteArray name = qgetenv("QT_QPA_PLATFORM");
    name = name.left(name.indexOf(';')).left(name.indexOf(':'));
    if (name.isEmpty()) {
        const bool wayland = qEnvironmentVariableIsSet("WAYLAND_DISPLAY") ||
                             qgetenv("XDG_SESSION_TYPE") == "wayland";
        name = wayland ? "wayland" : "xcb";
    }
    if (name.contains('/') || name.contains('.'))
        return {};
    return QFile::encodeName(QLibraryInfo::path(QLibraryInfo::PluginsPath)) + "/platforms/libq" +
           name + ".so";
}

// Runs beside QApplication. The plugin's path, from the environment and Qt's settings, is worked
// out before; fontconfig reads the environment too, so readFonts is false when QApplication is to
// change it.
void preload(const QByteArray& pluginPath, bool readFonts) {
    // Linking the plugin and the libraries it needs is a good part of QApplication's start. A
    // wrong guess or a failure only means QApplication loads its plugin itself. Never closed: Qt
    // keeps its platform plugin loaded until the program ends.
    if (!pluginPath.isEmpty())
        ::dlopen(pluginPath.constData(), RTLD_NOW | RTLD_LOCAL);
    dl_iterate_phdr(mapQtCode, nullptr);
    if (readFonts)
        FcInit();
}

} // namespace

StartupPreload::StartupPreload() {
    // fontconfig reads the environment as it loads. When the desktop passed a start-up
    // notification, QApplication takes it out of the environment, which must not happen while
    // another thread reads it: then the fonts are read here, before QApplication starts.
    const bool environmentChanges = qEnvironmentVariableIsSet("DESKTOP_STARTUP_ID");
    if (environmentChanges)
        FcInit();
    try {
        m_thread = std::thread(preload, platformPluginPath(), !environmentChanges);
    } catch (const std::system_error&) {
        // No thread: Qt loads its plugin and reads the font configuration when it needs them.
    }
}

StartupPreload::~StartupPreload() {
    wait();
}

void StartupPreload::wait() {
    if (m_thread.joinable())
        m_thread.join();
}

} // namespace carvelo
