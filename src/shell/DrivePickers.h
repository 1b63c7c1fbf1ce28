#pragma once

#include "common/CommandWindow.h"
#include "host/DriveLetters.h"

#include <QStringList>

namespace carvelo {

// The main window's three drive pickers: the card (Combo1) and the disk (Combo2) a card is
// copied between, and the card a list is copied to (Combo3). Each line stands for an entry,
// "LETTER|zelk|LABEL", in the picker's entry list; choosing a line fills the folder texts.
class DrivePickers {
public:
    DrivePickers(DriveLetters& drives, const MainWindowControls& controls);

    // Fills the pickers, which start empty, and their entry lists afresh: the ready removable
    // drives in the two card pickers, the ready fixed drives in the disk picker, in letter order,
    // with no line chosen.
    void FillDrivePickers();

    void Combo1_Click();
    void Combo2_Click();
    void Combo3_Click();

    const QStringList& sourceCardEntries() const { return m_sourceCardEntries; }
    const QStringList& hardDriveEntries() const { return m_hardDriveEntries; }
    const QStringList& targetCardEntries() const { return m_targetCardEntries; }

private:
    // With a card and a disk chosen: the destination folder in Text1 (a folder named after the
    // card when the card was just chosen, the disk's root when the disk was) and the card's root
    // in Text2.
    void pickerSelected(bool fromSourceCard);

    DriveLetters& m_drives;
    const MainWindowControls& m_controls;
    QStringList m_sourceCardEntries;
    QStringList m_hardDriveEntries;
    QStringList m_targetCardEntries;
};

} // namespace carvelo
