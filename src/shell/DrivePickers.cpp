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
// files land: separators and control characters become "_", leading dots and trailing dots and
// spaces go, and what is left empty becomes the unlabelled card's name.
QString folderNameOf(const QString& label) {
    QString name = label;
    for (QChar& c : name) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') ||
            c.category() == QChar::Other_Control || c == QChar::ReplacementCharacter)
            c = QLatin1Char('_');
    }
    qsizetype from = 0;
    while (from < name.size() && name[from] == QLatin1Char('.'))
        ++from;
    qsizetype to = name.size();
    while (to > from && (name[to - 1] == QLatin1Char('.') || name[to - 1] == QLatin1Char(' ')))
        --to;
    name = name.mid(from, to - from);
    return name.isEmpty() ? QStringLiteral("Removable Disk") : name;
}

} // namespace

DrivePickers::DrivePickers(Host& host, const MainWindowControls& controls)
    : m_host(host), m_controls(controls) {}

void DrivePickers::FillDrivePickers() {
    m_sourceCardEntries.clear();
    m_hardDriveEntries.clear();
    m_targetCardEntries.clear();
    QList<Drive> drives;
    try {
        drives = m_host.drives();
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
    const QStringList cardParts = m_sourceCardEntries.at(card).split(kSeparator);
    const QStringList fixedParts = m_hardDriveEntries.at(fixed).split(kSeparator);
    if (fromSourceCard)
        m_controls.Text1->setText(fixedParts.value(0) + QStringLiteral(":\\") +
                                  folderNameOf(cardParts.value(1)) + QStringLiteral("\\"));
    else
        m_controls.Text1->setText(fixedParts.value(0) + QStringLiteral(":\\"));
    m_controls.Text2->setText(cardParts.value(0) + QStringLiteral(":\\"));
}

void DrivePickers::Combo3_Click() {
    const int target = m_controls.Combo3->currentIndex();
    if (target < 0 || target >= m_targetCardEntries.size())
        return;
    m_controls.Text3->setText(m_targetCardEntries.at(target).split(kSeparator).value(0) +
                              QStringLiteral(":\\From_PC\\"));
}

} // namespace carvelo
