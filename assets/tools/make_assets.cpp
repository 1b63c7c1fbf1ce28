// Draws the pictures that ship beside Carvelo: the welcome picture, the skin's arrows and the hand
// pointer. Run make_assets.sh to rebuild them; the results are committed. (The program's icon is
// drawn in icons/carvelo.svg and rendered at build time.)
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cstdio>

namespace {

// kDeep and kSea are the two ends of the welcome background's gradient; kFoam fills the card and
// the monitor, kSea the card's contacts, and a lighter kDeep the monitor's screen.
const QColor kDeep(0x1d, 0x4e, 0x6f);
const QColor kSea(0x2f, 0x8a, 0x9c);
const QColor kFoam(0xe9, 0xf4, 0xf6);

// A memory card: a rounded rectangle with its top right corner cut off and contact strips.
QPainterPath cardOutline(const QRectF& r) {
    // The cut and the rounding scale with the width only. The welcome card, 58 wide, gets a 16.24
    // cut and 4.64 corners at any height, and its height must exceed their sum or the right edge
    // runs upward.
    const double cut = r.width() * 0.28;
    const double round = r.width() * 0.08;
    QPainterPath path;
    // The path starts just past the top-left rounding and runs clockwise. The last quadTo ends on
    // the start point, so the outline closes without closeSubpath.
    path.moveTo(r.left() + round, r.top());
    path.lineTo(r.right() - cut, r.top());
    path.lineTo(r.right(), r.top() + cut);
    path.lineTo(r.right(), r.bottom() - round);
    path.quadTo(r.right(), r.bottom(), r.right() - round, r.bottom());
    path.lineTo(r.left() + round, r.bottom());
    path.quadTo(r.left(), r.bottom(), r.left(), r.bottom() - round);
    path.lineTo(r.left(), r.top() + round);
    path.quadTo(r.left(), r.top(), r.left() + round, r.top());
    return path;
}

void drawCard(QPainter& p, const QRectF& r, const QColor& body, const QColor& contacts) {
    p.setPen(Qt::NoPen);
    p.setBrush(body);
    p.drawPath(cardOutline(r));
    p.setBrush(contacts);
    // At width 58 each strip is 5.22 wide with 2.61 gaps, starting 8.12 in. The five strips end at
    // 8.12 + 5×5.22 + 4×2.61 = 44.66, inside the card.
    const double w = r.width() * 0.09;
    const double gap = r.width() * 0.045;
    double x = r.left() + r.width() * 0.14;
    for (int i = 0; i < 5; ++i, x += w + gap)
        p.drawRoundedRect(QRectF(x, r.top() + r.height() * 0.08, w, r.height() * 0.2), w * 0.3,
                          w * 0.3);
}

// Two arrows, one each way: the two directions the program copies in.
void drawArrows(QPainter& p, const QRectF& r, const QColor& colour, double thickness) {
    // Round caps and joins soften the shaft ends and the corner at each head's tip.
    QPen pen(colour, thickness, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // The head grows with the pen: at thickness 3.2 each arm reaches 7.04 back and 7.04 aside from
    // the tip. The shafts sit at 30% and 70% of the height, so y 103.2 and 120.8 in the welcome
    // picture's box.
    const double head = thickness * 2.2;
    const double y1 = r.top() + r.height() * 0.3;
    const double y2 = r.top() + r.height() * 0.7;
    p.drawLine(QPointF(r.left(), y1), QPointF(r.right(), y1));
    p.drawPolyline(QPolygonF{QPointF(r.right() - head, y1 - head), QPointF(r.right(), y1),
                             QPointF(r.right() - head, y1 + head)});
    // The lower shaft runs right to left with its head at the left end, so the two arrows point
    // opposite ways.
    p.drawLine(QPointF(r.right(), y2), QPointF(r.left(), y2));
    p.drawPolyline(QPolygonF{QPointF(r.left() + head, y2 - head), QPointF(r.left(), y2),
                             QPointF(r.left() + head, y2 + head)});
}

void drawMonitor(QPainter& p, const QRectF& r, const QColor& frame, const QColor& screen) {
    p.setPen(Qt::NoPen);
    p.setBrush(frame);
    // The body takes the top 74% of the box and the neck the next 14%. The foot fills the last
    // 10%, which leaves a 1.6-pixel gap at height 80.
    const QRectF body(r.left(), r.top(), r.width(), r.height() * 0.74);
    p.drawRoundedRect(body, r.width() * 0.05, r.width() * 0.05);
    p.setBrush(screen);
    // The inset uses the width on all four sides, so the border is even: 3.72 pixels at width 62.
    p.drawRoundedRect(
        body.adjusted(r.width() * 0.06, r.width() * 0.06, -r.width() * 0.06, -r.width() * 0.06),
        r.width() * 0.02, r.width() * 0.02);
    // The brush goes back to the frame colour after the screen, so the neck and the foot match the
    // body.
    p.setBrush(frame);
    p.drawRect(QRectF(r.center().x() - r.width() * 0.06, body.bottom(), r.width() * 0.12,
                      r.height() * 0.14));
    p.drawRoundedRect(QRectF(r.center().x() - r.width() * 0.22, r.bottom() - r.height() * 0.1,
                             r.width() * 0.44, r.height() * 0.1),
                      r.height() * 0.04, r.height() * 0.04);
}

QImage welcomePicture() {
    // RGB32 has no alpha, which is enough because the gradient covers every pixel.
    QImage image(480, 270, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 480, 270);
    sky.setColorAt(0, kDeep);
    sky.setColorAt(1, kSea);
    p.fillRect(image.rect(), sky);
    // A soft light circle behind the drawing.
    QRadialGradient glow(QPointF(360, 120), 170);
    // White at alpha 46 at the centre fades to none at radius 170. Beyond the radius the gradient
    // pads with its transparent end colour, so filling the whole image leaves those pixels as they
    // were.
    glow.setColorAt(0, QColor(255, 255, 255, 46));
    glow.setColorAt(1, QColor(255, 255, 255, 0));
    p.fillRect(image.rect(), glow);

    // The three drawings sit in a row with 8-pixel gaps: card 286–344, arrows 352–386, monitor
    // 394–456.
    drawCard(p, QRectF(286, 74, 58, 76), kFoam, kSea);
    drawArrows(p, QRectF(352, 90, 34, 44), QColor(255, 255, 255, 210), 3.2);
    drawMonitor(p, QRectF(394, 72, 62, 80), kFoam, kDeep.lighter(115));

    // The font is asked for by name; Qt substitutes another where it is not installed, so the
    // drawn text follows the fonts of the machine that runs this.
    QFont title(QStringLiteral("Liberation Sans"));
    title.setPixelSize(50);
    title.setWeight(QFont::Bold);
    p.setFont(title);
    p.setPen(Qt::white);
    p.drawText(QRectF(30, 70, 250, 60), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Carvelo"));
    QFont line(QStringLiteral("Liberation Sans"));
    line.setPixelSize(15);
    p.setFont(line);
    p.setPen(QColor(255, 255, 255, 215));
    // The newline splits the tagline into two lines, which the 44-pixel, top-aligned box holds at
    // 15 pixels.
    p.drawText(QRectF(32, 132, 250, 44), Qt::AlignLeft | Qt::AlignTop,
               QStringLiteral("Memory card to computer,\ncomputer to memory card."));
    // At alpha 150 the footer is dimmer than the tagline at 215.
    p.setPen(QColor(255, 255, 255, 150));
    line.setPixelSize(12);
    p.setFont(line);
    p.drawText(QRectF(32, 222, 420, 20), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Nothing half-written, nothing deleted."));
    return image;
}

// The skin's drop-down arrows, pointing down and up, drawn at twice their size for sharp
// edges on dense screens and shown at 10 by 6 pixels.
QImage arrow(bool down) {
    // The transparent fill on a premultiplied ARGB image leaves colour only where the stroke
    // falls.
    QImage image(20, 12, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x3f, 0x55, 0x66), 2.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // Up swaps the y values of down, making the two mirror images. The x values 3 to 17 centre the
    // tip at 10 of 20.
    const double top = down ? 2.5 : 9.5;
    const double tip = down ? 9.5 : 2.5;
    p.drawPolyline(QPolygonF{QPointF(3, top), QPointF(10, tip), QPointF(17, top)});
    return image;
}

// The hand: 'X' outline, '.' white inside, ' ' transparent. The fingertip is the hot spot.
const char* const kHand[] = {
    "     XX          ", "    X..X         ", "    X..X         ", "    X..X         ",
    "    X..X         ", "    X..XXX       ", "    X..X..XXX    ", "    X..X..X..XX  ",
    " XX X..X..X..X.X ", "X..XX........X..X", "X...X...........X", " X..............X",
    "  X.............X", "  X............X ", "   X...........X ", "   X..........X  ",
    "    X.........X  ", "    X........X   ", "     X.......X   ", "     XXXXXXXXX   ",
};
// The grid sits 8 in and 4 down in the 32×32 cursor. The hot spot, column 5 of the grid's top row,
// lands at (13, 4).
constexpr int kHandLeft = 8;
constexpr int kHandTop = 4;
constexpr int kHotX = kHandLeft + 5;
constexpr int kHotY = kHandTop;

// A 32 by 32 Windows cursor file: one 32-bit image with its AND mask and the hot spot in the
// directory entry.
QByteArray handCursor() {
    constexpr int size = 32;
    // Zeroed pixels have zero alpha, and every mask bit starts set, so everything outside the hand
    // shows the screen.
    quint32 pixels[size][size] = {};
    bool transparent[size][size];
    for (auto& row : transparent)
        for (bool& cell : row)
            cell = true;
    // The row count comes from the array and each row ends at its NUL. The 17-character rows at
    // offset 8 reach column 24 and the 20 rows at offset 4 reach row 23, both inside 32.
    for (int y = 0; y < int(sizeof kHand / sizeof *kHand); ++y) {
        for (int x = 0; kHand[y][x]; ++x) {
            const char c = kHand[y][x];
            if (c == ' ')
                continue;
            // 'X' becomes opaque black and '.' opaque white.
            pixels[kHandTop + y][kHandLeft + x] = c == 'X' ? 0xff000000u : 0xffffffffu;
            transparent[kHandTop + y][kHandLeft + x] = false;
        }
    }
    QByteArray file;
    QDataStream out(&file, QIODevice::WriteOnly);
    // Every field of a cursor file is little-endian.
    out.setByteOrder(QDataStream::LittleEndian);
    // One bit per pixel over 32 pixels is 4 bytes, already a multiple of 4: 128 mask bytes.
    const quint32 maskBytes = size * 4; // one bit a pixel, rows padded to 4 bytes
    // A 40-byte info header, 4096 pixel bytes and 128 mask bytes make 4264.
    const quint32 imageBytes = 40 + size * size * 4 + maskBytes;
    out << quint16(0) << quint16(2) << quint16(1); // reserved, cursor, one image
    // The directory entry holds width, height, colour count 0, a reserved byte, the hot spot in
    // the planes and bit-count slots, the byte size, and offset 22: the 6-byte header plus this
    // 16-byte entry.
    out << quint8(size) << quint8(size) << quint8(0) << quint8(0) << quint16(kHotX)
        << quint16(kHotY) << imageBytes << quint32(6 + 16);
    // The height is given as 64 because it counts the colour image and the mask together. The rest
    // is 1 plane, 32 bits, no compression, 4224 image bytes, and zeros.
    out << quint32(40) << qint32(size) << qint32(size * 2) << quint16(1) << quint16(32)
        << quint32(0) << quint32(size * size * 4 + maskBytes) << qint32(0) << qint32(0)
        << quint32(0) << quint32(0);
    for (int y = size - 1; y >= 0; --y) // bottom row first
        for (int x = 0; x < size; ++x)
            out << pixels[y][x]; // little-endian 0xAARRGGBB is B, G, R, A
    // The mask is also bottom row first, with the leftmost pixel in bit 0x80. A set bit lets the
    // screen through.
    for (int y = size - 1; y >= 0; --y) {
        for (int byte = 0; byte < 4; ++byte) {
            quint8 bits = 0;
            for (int bit = 0; bit < 8; ++bit)
                if (transparent[y][byte * 8 + bit])
                    bits |= quint8(0x80 >> bit);
            out << bits;
        }
    }
    return file;
}

bool write(const QString& path, const QByteArray& data) {
    QFile file(path);
    // Returns true only when the file opens and every byte is written; QFile closes the file when
    // it goes out of scope.
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size())
        return false;
    return true;
}

} // namespace

int main(int argc, char* argv[]) {
    // A QGuiApplication has to exist before fonts and text can be drawn; it is made before the
    // argument check.
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_assets ASSETS_FOLDER\n");
        return 2;
    }
    const QDir assets(QString::fromLocal8Bit(argv[1]));
    // If a folder cannot be made, the save into it fails and turns ok false.
    assets.mkpath(QStringLiteral("Splash"));
    bool ok = welcomePicture().save(assets.filePath(QStringLiteral("Splash/welcome.png")), "PNG");
    assets.mkpath(QStringLiteral("x"));
    // The call comes before && ok, so every file is still attempted after an earlier failure.
    ok = arrow(true).save(assets.filePath(QStringLiteral("x/down-arrow.png")), "PNG") && ok;
    ok = arrow(false).save(assets.filePath(QStringLiteral("x/up-arrow.png")), "PNG") && ok;
    ok = write(assets.filePath(QStringLiteral("HAND-M.CUR")), handCursor()) && ok;
    if (!ok)
        std::fprintf(stderr, "make_assets: could not write every file\n");
    // Exit status 0 means every file was written, 1 that some were not, and 2 is the usage error
    // above.
    return ok ? 0 : 1;
}
