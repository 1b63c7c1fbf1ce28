#pragma once

#include "host/DriveLetters.h"
#include "host/FileQueries.h"

#include <QByteArray>
#include <QString>

#include <optional>

class QWidget;

namespace carvelo {

// The skin engine of the main window.
//
// A skin is a Qt style sheet stored as UTF-8 text. The engine splits its rules in two groups:
// - window rules: every selector of the rule picks out the window itself, "#Form1" with an
//   optional type name and pseudo-states ("QWidget#Form1", "#Form1:!active");
// - control rules: all the others.
//
// LoadSkin reads and checks a skin, three settings say where its rules go, and ApplyWindow puts
// it on a window:
// - LoadSkin(path, section): the section names one part of a skin that holds several; this
//   engine's skins are one part each, so it must be empty.
// - ApplyOptions: option flags. With ApplyToOwnedWindows the control rules also reach the
//   windows the skinned window owns: message boxes and the file and folder dialogs opened over
//   it. Without it they reach the window's own controls only.
// - ApplyFrame: the window rules apply (the window's own surface).
// - ApplyControls: the control rules apply. With ApplyToOwnedWindows they are set on the window
//   itself, so a control rule that also matches the window (a bare "QWidget") reaches it too.
// - ApplyWindow(window): puts the loaded skin on a window as the settings say.
//
// A picture named by a relative url() in the skin lies beside the skin file.
//
// A skin the engine cannot use (missing, not a regular file, larger than kMaxBytes, empty, not
// UTF-8 text, holding NUL characters, or not a well-formed list of rules) is reported on standard
// error and ignored: the engine stays unloaded and ApplyWindow changes nothing.
class SkinEngine {
public:
    enum Option { ApplyToOwnedWindows = 1 };
    static constexpr qint64 kMaxBytes = 256 * 1024;

    // A checked skin, split into its two groups of rules.
    struct Rules {
        QString window;
        QString controls;
    };

    SkinEngine(DriveLetters& drives, FileQueries& files);

    bool LoadSkin(const QString& path, const QString& section);
    int ApplyOptions() const { return m_options; }
    void setApplyOptions(int options) { m_options = options; }
    void setApplyFrame(bool on) { m_applyFrame = on; }
    void setApplyControls(bool on) { m_applyControls = on; }
    void ApplyWindow(QWidget& window) const;

    bool isLoaded() const { return m_rules.has_value(); }
    const std::optional<Rules>& rules() const { return m_rules; }

    // Checks a skin's text and splits it; no value (and the reason in why) when unusable.
    static std::optional<Rules> parse(const QByteArray& data, QString* why = nullptr);

private:
    DriveLetters& m_drives;
    FileQueries& m_files;
    std::optional<Rules> m_rules;
    int m_options = 0;
    bool m_applyFrame = false;
    bool m_applyControls = false;
};

} // namespace carvelo
