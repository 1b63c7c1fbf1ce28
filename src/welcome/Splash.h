#pragma once

#include "host/Desktop.h"
#include "host/DriveLetters.h"
#include "host/EventLoop.h"
#include "host/FileQueries.h"
#include "host/Pictures.h"
#include "host/Settings.h"

#include <QRect>
#include <QWidget>

class QCheckBox;
class QLabel;

namespace carvelo {

// The welcome screen shown at start-up: the first picture of the "Splash" folder beside the
// program, framed by four lines, with "Hide this at next startup" below it. Positions are kept
// in twips, as the window's layout gives them; the widgets stand at the matching pixels.
class Splash : public QWidget {
    Q_OBJECT
public:
    Splash(DriveLetters& drives, FileQueries& files, Settings& settings, Desktop& desktop,
           EventLoop& events, Pictures& pictures, QWidget* parent = nullptr);

    // Shows the picture for four seconds and hides the window again; returns at once when the
    // screen is turned off or there is no picture to show.
    void SplashShow();
    // Writes the box's state as the setting that decides the next start.
    void Check1_Click();

    QCheckBox* Check1() const { return m_check1; }
    QLabel* Image1() const { return m_image1; }
    // Lines 1 to 4; each also carries its ends in twips as the properties X1, Y1, X2, Y2.
    QWidget* Line(int number) const { return m_lines[number - 1]; }

    QSize sizeTwips() const { return m_sizeTwips; }
    QRect check1Twips() const { return m_check1Twips; }
    QRect image1Twips() const { return m_image1Twips; }

private:
    void Pause(double seconds);
    void setSizeTwips(QSize twips);
    void placeCheck1(QRect twips);
    void placeImage1(QRect twips);
    void setLine(int number, int x1, int y1, int x2, int y2);

    DriveLetters& m_drives;
    FileQueries& m_files;
    Settings& m_settings;
    Desktop& m_desktop;
    EventLoop& m_events;
    Pictures& m_pictures;
    QCheckBox* m_check1 = nullptr;
    QLabel* m_image1 = nullptr;
    QWidget* m_lines[4] = {};
    QSize m_sizeTwips;
    QRect m_check1Twips;
    QRect m_image1Twips;
};

} // namespace carvelo
