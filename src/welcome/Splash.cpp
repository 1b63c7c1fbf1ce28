#include "welcome/Splash.h"

#include "common/Main.h"
#include "common/WidgetLook.h"

#include <QCheckBox>
#include <QLabel>
#include <QPainter>
#include <QPixmap>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace carvelo {

namespace {

constexpr double kPauseSeconds = 4;

using WidgetLook::toPixels;

// One straight line of the window's frame, drawn in the default line colour and width. It
// lies over the picture and lets the pointer through to what is below.
class SplashLine : public QWidget {
public:
    SplashLine(const QString& name, QWidget* parent) : QWidget(parent) {
        setObjectName(name);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    void setEnds(int x1, int y1, int x2, int y2) {
        setProperty("X1", x1);
        setProperty("Y1", y1);
        setProperty("X2", x2);
        setProperty("Y2", y2);
        m_from = QPoint(toPixels(x1), toPixels(y1));
        m_to = QPoint(toPixels(x2), toPixels(y2));
        // The bounding box of the two end pixels; the window clips what runs past its edges.
        setGeometry(QRect(QPoint(std::min(m_from.x(), m_to.x()), std::min(m_from.y(), m_to.y())),
                          QPoint(std::max(m_from.x(), m_to.x()), std::max(m_from.y(), m_to.y()))));
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setPen(QPen(palette().color(QPalette::WindowText), 0));
        painter.drawLine(m_from - pos(), m_to - pos());
    }

private:
    QPoint m_from;
    QPoint m_to;
};

} // namespace

Splash::Splash(DriveLetters& drives, FileQueries& files, Settings& settings, Desktop& desktop,
               EventLoop& events, Pictures& pictures, QWidget* parent)
    : QWidget(parent), m_drives(drives), m_files(files), m_settings(settings), m_desktop(desktop),
      m_events(events), m_pictures(pictures) {
    setObjectName(QStringLiteral("Splash"));
    // No border, no title bar, no task-bar entry.
    setWindowFlags(Qt::SplashScreen | Qt::FramelessWindowHint);
    setWindowTitle(QStringLiteral("Form2"));
    WidgetLook::setBackground(this, Qt::white);
    setSizeTwips(QSize(4560, 3030));

    m_check1 = new QCheckBox(QStringLiteral("Hide this at next startup"), this);
    m_check1->setObjectName(QStringLiteral("Check1"));
    QFont font(QStringLiteral("Arial"));
    font.setPointSizeF(9);
    font.setWeight(QFont::Bold);
    m_check1->setFont(font);
    WidgetLook::setBackground(m_check1, Qt::white);
    placeCheck1(QRect(120, 1200, 4215, 375));
    connect(m_check1, &QCheckBox::clicked, this, &Splash::Check1_Click);

    for (int number = 1; number <= 4; ++number)
        m_lines[number - 1] = new SplashLine(QStringLiteral("Line%1").arg(number), this);
    setLine(1, 240, 1800, 3480, 1800);
    setLine(2, 240, 2040, 3480, 2040);
    setLine(3, 240, 2280, 3480, 2280);
    setLine(4, 240, 2520, 3480, 2520);

    m_image1 = new QLabel(this);
    m_image1->setObjectName(QStringLiteral("Image1"));
    m_image1->setScaledContents(false);
    m_image1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    placeImage1(QRect(120, 240, 1215, 855));

    // The frame is drawn over the picture, and the check box stands over both.
    for (QWidget* line : m_lines)
        line->raise();
    m_check1->raise();
}

void Splash::SplashShow() {
    // Turned off by the setting, or by a setting that is not a number.
    const QString stored = m_settings.readSetting(QStringLiteral("ShowAgain"), QStringLiteral("0"));
    bool isNumber = false;
    const double showAgain = stored.trimmed().toDouble(&isNumber);
    if (!isNumber) {
        std::fprintf(stderr, "carvelo: setting ShowAgain \"%s\" is not a number; no welcome\n",
                     qPrintable(stored));
        return;
    }
    if (showAgain != 0)
        return;
    // The picture is the first ordinary file of the Splash folder.
    const QString folder = m_drives.applicationPath() + QStringLiteral("\\Splash\\");
    QStringList names;
    try {
        names = m_files.listDirectory(folder + QStringLiteral("*.*"), 0, 1);
    } catch (const HostError& error) {
        // An unreadable folder has nothing to show; start-up goes on.
        std::fprintf(stderr, "carvelo: Splash folder not readable: %s\n",
                     qPrintable(error.description()));
        return;
    }
    if (names.isEmpty() || names.first().isEmpty())
        return;
    // It may have gone since the folder was listed.
    const QString path = folder + names.first();
    if (!Main::FileExists(m_files, path))
        return;
    // The caption.
    setWindowTitle(QStringLiteral("Carvelo"));
    // The picture at its natural size in the top left corner.
    Picture picture;
    try {
        picture = m_pictures.loadPicture(path);
    } catch (const HostError& error) {
        std::fprintf(stderr, "carvelo: %s not shown: %s\n", qPrintable(path),
                     qPrintable(error.description()));
        return;
    }
    m_image1->setPixmap(QPixmap::fromImage(picture.image));
    const QSize natural = picture.sizeTwips();
    // Room for the check box below the picture, on the window's white.
    placeImage1(QRect(0, 0, natural.width(), natural.height() + 300));
    // The window takes the size of Image1; it has no border, so that is its client size.
    setSizeTwips(m_image1Twips.size());
    // The check box 20 twips above the bottom edge.
    placeCheck1(QRect(m_check1Twips.left(), m_image1Twips.height() - m_check1Twips.height() - 20,
                      m_check1Twips.width(), m_check1Twips.height()));
    // The frame: left, top, right and bottom edges.
    const int w = m_image1Twips.width();
    const int h = m_image1Twips.height();
    setLine(1, 0, 0, 0, 10000);
    setLine(2, 0, 0, 10000, 0);
    setLine(3, w - 10, 0, w - 10, 10000);
    setLine(4, 0, h - 10, 10000, h - 10);
    // Shown, not modal, in the middle of the screen.
    show();
    Main::CenterForm(m_desktop, *this, m_sizeTwips);
    // The full pause, then hidden until the program ends.
    Pause(kPauseSeconds);
    hide();
}

void Splash::Pause(double seconds) {
    // The event loop runs meanwhile (a click on the box is handled at once); a timer on the
    // monotonic clock ends the wait, so no core spins and no clock change moves the end.
    m_events.waitWithEvents(static_cast<int>(std::ceil(seconds * 1000)));
}

void Splash::Check1_Click() {
    try {
        m_settings.writeSetting(QStringLiteral("ShowAgain"),
                                m_check1->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
    } catch (const HostError& error) {
        // A settings store that cannot be written only means the choice is not remembered.
        std::fprintf(stderr, "carvelo: setting ShowAgain not written: %s\n",
                     qPrintable(error.description()));
    }
}

void Splash::setSizeTwips(QSize twips) {
    m_sizeTwips = twips;
    setFixedSize(toPixels(twips.width()), toPixels(twips.height()));
}

void Splash::placeCheck1(QRect twips) {
    m_check1Twips = twips;
    m_check1->setGeometry(toPixels(twips));
}

void Splash::placeImage1(QRect twips) {
    m_image1Twips = twips;
    m_image1->setGeometry(toPixels(twips));
}

void Splash::setLine(int number, int x1, int y1, int x2, int y2) {
    static_cast<SplashLine*>(m_lines[number - 1])->setEnds(x1, y1, x2, y2);
}

} // namespace carvelo
