/*
 * Checks the card-to-computer copy: the card is drive E: and the computer C:, and the destination
 * is whatever Text1 holds when the run starts. Each test fills the card through CopyRig, calls
 * cardToComputer() to set up the window, optionally overrides Text1, and then calls
 * startCopying(). It then compares the messages the host showed, the host calls it recorded
 * (copyFiles, copyFolders, makeFolder, flushes) and the resulting file trees. The cases cover
 * creating the label folder, destination spellings, reports from failing steps, hidden entries
 * when the destination is the home folder, and repeated runs over an existing copy.
 */
#include "CopyRig.h"

#include <QtTest>

using namespace carvelo;
using namespace carvelo::copytest;

class CardToComputerTest : public QObject {
    Q_OBJECT
private slots:
    void run_labelFolderMissing_cardContentInsideIt();
    void run_card_landsInDestination_data();
    void run_card_landsInDestination();
    void run_secondRun_replacesChangedKeepsUnchangedAndExtras();
};

void CardToComputerTest::run_labelFolderMissing_cardContentInsideIt() {
    CopyRig rig;
    // Kept in code-point order, uppercase before lowercase, because rig.tree's list is compared to
    // it element by element.
    const QStringList card{"DCIM/100CANON/IMG_0001.JPG", "MISC/readme.txt", "a.jpg", "notes.txt"};
    // Each file holds its own relative path, so a read can tell which file landed where.
    for (const QString& file : card)
        rig.write("E:\\" + QString(file).replace('/', '\\'), file.toUtf8());
    const QDateTime taken(QDate(2013, 7, 11), QTime(9, 30), Qt::UTC);
    {
        // The scope closes the file before the copy runs, with its modification time set to taken.
        QFile photo(rig.native("E:\\DCIM\\100CANON\\IMG_0001.JPG"));
        QVERIFY(photo.open(QIODevice::ReadWrite));
        QVERIFY(photo.setFileTime(taken, QFileDevice::FileModificationTime));
    }
    rig.cardToComputer();
    // cardToComputer() fills both fields; the folder it names does not exist yet, so the run has
    // to create it.
    QCOMPARE(rig.c().Text1->text(), QStringLiteral("C:\\SANDISK\\"));
    QCOMPARE(rig.c().Text2->text(), QStringLiteral("E:\\"));
    QVERIFY(!rig.exists("C:\\SANDISK"));
    QList<int> bar;
    // Records the bar's value at every repaint during the run.
    rig.host.onRepaint = [&] { bar.append(rig.c().ProgressBar1->value()); };

    rig.startCopying();

    QCOMPARE(rig.host.shown(), QStringList{"Done."});
    QCOMPARE(rig.tree("C:\\SANDISK"), card);
    QCOMPARE(rig.read("C:\\SANDISK\\MISC\\readme.txt"), QByteArray("MISC/readme.txt"));
    QCOMPARE(QFileInfo(rig.native("C:\\SANDISK\\DCIM\\100CANON\\IMG_0001.JPG")).lastModified(),
             taken.toLocalTime());
    // The card keeps every file: the run copies, it does not move.
    QCOMPARE(rig.tree("E:\\"), card);
    QCOMPARE(rig.host.flushCalls, 1);
    // The bar went up with the bytes written and ended full, before it was reset.
    QVERIFY(std::is_sorted(bar.cbegin(), bar.cend()));
    // When no repaint happened, -1 makes the comparison fail with a readable value instead of
    // calling last() on an empty list.
    QCOMPARE(bar.isEmpty() ? -1 : bar.last(), 1000);
}

// card: files written on E:; text1: destination typed into Text1; expected: messages shown;
// checked: folder whose tree is read; landed: files that must be in it; fileCopy: whether
// copyFiles runs; absent: names that must not exist under C:.
void CardToComputerTest::run_card_landsInDestination_data() {
    QTest::addColumn<QStringList>("card");
    QTest::addColumn<QString>("text1");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QString>("checked");
    QTest::addColumn<QStringList>("landed");
    QTest::addColumn<bool>("fileCopy");
    QTest::addColumn<QStringList>("absent");

    QTest::newRow("fixed drive root")
        << QStringList{"a.jpg", "DCIM/x.jpg"} << "C:\\" << QStringList{"Done."} << "C:\\"
        << QStringList{"DCIM/x.jpg", "a.jpg"} << true << QStringList{};
    QTest::newRow("no trailing separator")
        << QStringList{"a.jpg", "DCIM/x.jpg"} << "C:\\Backup" << QStringList{"Done."}
        << "C:\\Backup" << QStringList{"DCIM/x.jpg", "a.jpg"} << true << QStringList{};
    // With no subfolder on the card, the folder copy reports "Path not found" but the run still
    // ends with "Done.".
    QTest::newRow("files only: folder copy reported")
        << QStringList{"a.jpg", "b.txt"} << "C:\\Out\\"
        << QStringList{report(136, "Path not found"), "Done."} << "C:\\Out"
        << QStringList{"a.jpg", "b.txt"} << true << QStringList{};
    QTest::newRow("folders only: no file copy")
        << QStringList{"DCIM/x.jpg", "MISC/y.txt"} << "C:\\Out\\" << QStringList{"Done."}
        << "C:\\Out" << QStringList{"DCIM/x.jpg", "MISC/y.txt"} << false << QStringList{};
    // A hidden file at the card's root does not count as a root file for copyFiles, and it is not
    // copied, since the tree size must equal landed.
    QTest::newRow("hidden root files only: no file copy")
        << QStringList{".hidden", "DCIM/x.jpg"} << "C:\\Out\\" << QStringList{"Done."} << "C:\\Out"
        << QStringList{"DCIM/x.jpg"} << false << QStringList{};
    QTest::newRow("empty card") << QStringList{} << "C:\\Out\\"
                                << QStringList{report(136, "Path not found"), "Done."} << "C:\\Out"
                                << QStringList{} << false << QStringList{};
    // C:\a does not exist, so three steps each report "Path not found", nothing lands, and "Done."
    // still follows.
    QTest::newRow("parent missing: every step reports")
        << QStringList{"a.jpg", "DCIM/x.jpg"} << "C:\\a\\b\\"
        << QStringList{report(122, "Path not found"), report(126, "Path not found"),
                       report(136, "Path not found"), "Done."}
        << "C:\\a" << QStringList{} << true << QStringList{};
    QTest::newRow("destination on the card itself")
        << QStringList{"a.jpg", "DCIM/x.jpg"} << "E:\\Backup\\"
        << QStringList{report(136, "Cannot copy a folder into itself"), "Done."} << "E:\\Backup"
        << QStringList{"DCIM/x.jpg", "a.jpg"} << true << QStringList{};
    // Hidden root entries (shell and login files, a hidden folder) beside ordinary files; the
    // hidden folder inside DCIM is not at the root.
    const QStringList stranger{".bashrc", ".ssh/authorized_keys", ".config/autostart/x.desktop",
                               "a.jpg", "DCIM/.thumb/x.jpg"};
    const QStringList homeReports{report(126, "Not copied into the home folder: .bashrc"),
                                  report(136, "Not copied into the home folder: .config, .ssh"),
                                  "Done."};
    QTest::newRow("home folder: its hidden root entries stay")
        << stranger << "C:\\" << homeReports << "C:\\" << QStringList{"DCIM/.thumb/x.jpg", "a.jpg"}
        << true << QStringList{".bashrc", ".ssh", ".config"};
    QTest::newRow("home folder by another text")
        << stranger << "C:\\Carvelo\\..\\.\\" << homeReports << "C:\\"
        << QStringList{"DCIM/.thumb/x.jpg", "a.jpg"} << true
        << QStringList{".bashrc", ".ssh", ".config"};
    QTest::newRow("any other folder gets hidden entries")
        << stranger << "C:\\MYCARD\\" << QStringList{"Done."} << "C:\\MYCARD" << stranger << true
        << QStringList{};
    // Each name with a backslash must stay a separate file from the path it would spell with a
    // separator.
    QTest::newRow("names holding a backslash, beside what they would name")
        << QStringList{"a\\b.jpg", "a/b.jpg", "DCIM/c\\d.jpg", "DCIM/c/d.jpg"} << "C:\\Out\\"
        << QStringList{"Done."} << "C:\\Out"
        << QStringList{"a\\b.jpg", "a/b.jpg", "DCIM/c\\d.jpg", "DCIM/c/d.jpg"} << true
        << QStringList{};
}

void CardToComputerTest::run_card_landsInDestination() {
    QFETCH(QStringList, card);
    QFETCH(QString, text1);
    QFETCH(QStringList, expected);
    QFETCH(QString, checked);
    QFETCH(QStringList, landed);
    QFETCH(bool, fileCopy);
    QFETCH(QStringList, absent);
    CopyRig rig;
    // Native names: a backslash is part of a name there.
    for (const QString& file : card)
        rig.write(rig.native("E:\\") + '/' + file);
    rig.cardToComputer();
    // Set after cardToComputer(), which writes its own destination into Text1.
    rig.c().Text1->setText(text1);

    rig.startCopying();

    QCOMPARE(rig.host.shown(), expected);
    QCOMPARE(rig.host.callTexts("copyFiles").size(), fileCopy ? 1 : 0);
    // copyFolders runs once in every row, with the destination exactly as typed.
    QCOMPARE(rig.host.callTexts("copyFolders"), QStringList{"copyFolders E:\\* -> " + text1});
    const QStringList there = rig.tree(checked);
    QVERIFY2(std::all_of(landed.cbegin(), landed.cend(),
                         [&](const QString& file) { return there.contains(file); }),
             qPrintable(there.join(", ")));
    if (checked != QLatin1String("C:\\"))
        QCOMPARE(there.size(), landed.size());
    for (const QString& name : absent)
        QVERIFY2(!rig.exists("C:\\" + name), qPrintable(name));
    // The pointer is back to the default, 0, after every run, reports or not.
    QCOMPARE(rig.window.mousePointer(), 0);
}

void CardToComputerTest::run_secondRun_replacesChangedKeepsUnchangedAndExtras() {
    CopyRig rig;
    rig.write("E:\\a.jpg", "first");
    rig.write("E:\\DCIM\\x.jpg", "first");
    rig.cardToComputer();
    rig.startCopying();
    QCOMPARE(rig.host.shown(), QStringList{"Done."});

    // An unchanged card: every copy stays as it is (a read-only one without a report), and the
    // bar still runs to its end.
    const QString kept = rig.native("C:\\SANDISK\\DCIM\\x.jpg");
    // A read-only copy that would fail if rewritten: an unchanged card must leave it alone without
    // any report.
    QFile::setPermissions(kept, QFile::ReadOwner);
    QList<int> bar;
    rig.host.onRepaint = [&] { bar.append(rig.c().ProgressBar1->value()); };
    rig.startCopying();
    QCOMPARE(rig.host.shown(), (QStringList{"Done.", "Done."}));
    QCOMPARE(bar.isEmpty() ? -1 : bar.last(), 1000);
    // Writable again, so the third run can replace it.
    QFile::setPermissions(kept, QFile::ReadOwner | QFile::WriteOwner);

    // One file grows and one shrinks, and two extra files appear only in the destination.
    rig.write("E:\\a.jpg", "second, longer");
    rig.write("E:\\DCIM\\x.jpg", "2");
    rig.write("C:\\SANDISK\\keep.txt", "mine");
    rig.write("C:\\SANDISK\\DCIM\\mine.jpg", "mine");
    rig.startCopying();

    QCOMPARE(rig.host.shown(), (QStringList{"Done.", "Done.", "Done."}));
    QCOMPARE(rig.read("C:\\SANDISK\\a.jpg"), QByteArray("second, longer"));
    QCOMPARE(rig.read("C:\\SANDISK\\DCIM\\x.jpg"), QByteArray("2"));
    QCOMPARE(rig.tree("C:\\SANDISK"),
             (QStringList{"DCIM/mine.jpg", "DCIM/x.jpg", "a.jpg", "keep.txt"}));
    // Over three runs the label folder is made only once; later runs reuse it.
    QCOMPARE(rig.host.callTexts("makeFolder").size(), 1);
}

QTEST_MAIN(CardToComputerTest)
#include "tst_cardtocomputer.moc"
