#include "shell/DrivePickers.h"

#include <QComboBox>
#include <QLineEdit>
#include <QSignalBlocker>

#include <algorithm>
#include <cstdio>

namespace carvelo {

namespace {

const QString kSeparator = QStringLiteral("|zelk|");

// The folder a card's label names on the computer: one plain, visible name, whatever the card
// calls itself. A label is the card's to choose, so ".ssh" or "../x" must not pick where its
// files land, nor may it show as another name: separators, control characters and invisible
// format characters (direction overrides, zero-width characters) become "_", spaces and dots go
// from both ends, and what is left empty becomes the unlabelled card's name.
QString folderNameOf(const QString& label) {
    QString name = label;
    for (QChar& c : name) {
        const QChar::Category category = c.category();
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || category == QChar::Other_Control ||
            category == QChar::Other_Format || c == QChar::ReplacementCharacter)
            c = QLatin1Char('_');
    }
    const auto trimmed = [](QChar c) { return c == QLatin1Char('.') || c.isSpace(); };
    qsizetype from = 0;
    while (from < name.size() && trimmed(name[from]))
        ++from;
    qsizetype to = name.size();
    while (to > from && trimmed(name[to - 1]))
        --to;
    name = name.mid(from, to - from);
    return name.isEmpty() ? QStringLiteral("Removable Disk") : name;
}

// The parts of a drive entry: the letter, and the label whole, whatever it holds.
QString letterOf(const QString& entry) {
    return entry.left(entry.indexOf(kSeparator));
}
QString labelOf(const QString& entry) {
    const qsizetype at = entry.indexOf(kSeparator);
    return at < 0 ? QString() : entry.mid(at + kSeparator.size());
}

} // namespace

DrivePickers::DrivePickers(DriveLetters& drives, const MainWindowControls& controls)
    : m_drives(drives), m_controls(controls) {}

void DrivePickers::FillDrivePickers() {
    m_sourceCardEntries.clear();
    m_hardDriveEntries.clear();
    m_targetCardEntries.clear();
    QList<Drive> drives;
    try {
        drives = m_drives.drives();
    } catch (const HostError& error) {
        std::fprintf(stderr, "carvelo: drives not read: %s\n", qPrintable(error.description()));
    }
    std::sort(drives.begin(), drives.end(),
              [](const Drive& a, const Drive& b) { return a.letter < b.letter; });
    const MainWindowControls& c = m_controls;
    const QSignalBlocker block1(c.Combo1), block2(c.Combo2), block3(c.Combo3);
    for (const Drive& drive : drives) {
        if (!drive.ready)
            continue;
        const QString letter(drive.letter);
        if (drive.type == DriveType::Removable) {
            const QString label =
                drive.label.isEmpty() ? QStringLiteral("Removable Disk") : drive.label;
            const QString line = label + QStringLiteral(" (") + letter + QStringLiteral(":)");
            m_sourceCardEntries.append(letter + kSeparator + label);
            c.Combo1->addItem(line);
            m_targetCardEntries.append(letter + kSeparator + label);
            c.Combo3->addItem(line);
            // Hovering a line shows the folder the letter stands for.
            c.Combo1->setItemData(c.Combo1->count() - 1, drive.nativeRoot, Qt::ToolTipRole);
            c.Combo3->setItemData(c.Combo3->count() - 1, drive.nativeRoot, Qt::ToolTipRole);
        } else if (drive.type == DriveType::Fixed) {
            const QString label =
                drive.label.isEmpty() ? QStringLiteral("Local Disk") : drive.label;
            c.Combo2->addItem(label + QStringLiteral(" (") + letter + QStringLiteral(":)"));
            c.Combo2->setItemData(c.Combo2->count() - 1, drive.nativeRoot, Qt::ToolTipRole);
            m_hardDriveEntries.append(letter + kSeparator + label);
        }
    }
    // No line is chosen until the user chooses one.
    c.Combo1->setCurrentIndex(-1);
    c.Combo2->setCurrentIndex(-1);
    c.Combo3->setCurrentIndex(-1);
}

void DrivePickers::Combo1_Click() {
    pickerSelected(true);
}

void DrivePickers::Combo2_Click() {
    pickerSelected(false);
}

void DrivePickers::pickerSelected(bool fromSourceCard) {
    const int card = m_controls.Combo1->currentIndex();
    const int fixed = m_controls.Combo2->currentIndex();
    if (card < 0 || fixed < 0 || card >= m_sourceCardEntries.size() ||
        fixed >= m_hardDriveEntries.size())
        return;
    const QString& cardEntry = m_sourceCardEntries.at(card);
    const QString& fixedEntry = m_hardDriveEntries.at(fixed);
    if (fromSourceCard)
        m_controls.Text1->setText(letterOf(fixedEntry) + QStringLiteral(":\\") +
                                  folderNameOf(labelOf(cardEntry)) + QStringLiteral("\\"));
    else
        m_controls.Text1->setText(letterOf(fixedEntry) + QStringLiteral(":\\"));
    m_controls.Text2->setText(letterOf(cardEntry) + QStringLiteral(":\\"));
}

void DrivePickers::Combo3_Click() {
    const int target = m_controls.Combo3->currentIndex();
    if (target < 0 || target >= m_targetCardEntries.size())
        return;
    m_controls.Text3->setText(letterOf(m_targetCardEntries.at(target)) +
                              QStringLiteral(":\\From_PC\\"));
}

} // namespace carvelo
