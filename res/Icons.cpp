// The pictures on the program's buttons and its window, drawn with QPainter at run time. Each picture
// is drawn in its own logical size (16 x 17 for the toolbars) at 1x and 2x, and kept once drawn.
#include "Resources.h"

#include <QCoreApplication>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPolygonF>

#include <cmath>
#include <functional>
#include <initializer_list>
#include <numbers>

namespace vorix::res {

namespace {

using Drawing = std::function<void(QPainter&)>;

// The logical sizes the drawings are laid out in. The toolbar pictures are one unit taller than
// wide, and drawDigitBadge and the display's stand use that bottom row (y = 16).
constexpr QSize kToolbarSize(16, 17);
constexpr QSize kArrowSize(16, 16);

constexpr QColor kInk{32, 32, 32};
constexpr QColor kTargetBlue{0, 60, 170};
constexpr QColor kArrowGreen{0, 130, 40};
constexpr QColor kPathBlue{30, 70, 160};

// Picture ids of the arrows and the window, kept in the same cache as the commands.
constexpr int kAppIconKey = -1;

// Sizes the image in device pixels but sets its pixel ratio, so the drawing keeps working in
// logical units: 16 x 17 at ratio 2.0 gives a 32 x 34 image with the same drawing code. The
// transparent fill is needed because a new QImage's pixels are not initialised.
QPixmap render(const QSize& logical, qreal ratio, const Drawing& draw)
{
    QImage image(logical * ratio, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    image.setDevicePixelRatio(ratio);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    draw(painter);
    painter.end();
    return QPixmap::fromImage(image);
}

// Each size gets a 1x and a 2x pixmap, so QIcon can pick the sharper one on a high-density screen.
// The same Drawing runs once per pixmap, each time on a fresh painter.
QIcon makeIcon(std::initializer_list<QSize> sizes, const Drawing& draw)
{
    QIcon icon;
    for (const QSize& size : sizes) {
        icon.addPixmap(render(size, 1.0, draw));
        icon.addPixmap(render(size, 2.0, draw));
    }
    return icon;
}

// A 3 x 5 pixel font for the digits and letters on the pictures: five rows of three bits each.
struct Glyph {
    char character;
    unsigned char rows[5];
};
constexpr Glyph kGlyphs[] = {
    {'1', {0b010, 0b110, 0b010, 0b010, 0b111}}, {'2', {0b111, 0b001, 0b111, 0b100, 0b111}},
    {'3', {0b111, 0b001, 0b011, 0b001, 0b111}}, {'X', {0b101, 0b101, 0b010, 0b101, 0b101}},
    {'Y', {0b101, 0b101, 0b010, 0b010, 0b010}}, {'Z', {0b111, 0b001, 0b010, 0b100, 0b111}},
};

// Finds the character by a linear search and fills one 1 x 1 square for each set bit at (left +
// column, top + row). A character missing from the table draws nothing.
void drawGlyph(QPainter& painter, char character, int left, int top, const QColor& color)
{
    for (const Glyph& glyph : kGlyphs) {
        if (glyph.character != character)
            continue;
        for (int row = 0; row < 5; ++row)
            for (int column = 0; column < 3; ++column)
                if (glyph.rows[row] & (0b100 >> column))
                    painter.fillRect(QRectF(left + column, top + row, 1, 1), color);
        return;
    }
}

// A digit on a small white badge in the lower-right corner, clear of the lines below it.
void drawDigitBadge(QPainter& painter, char digit)
{
    // The badge covers x 11 to 15 and y 10 to 16, while the 3 x 5 glyph at (12, 11) covers x 12 to
    // 14 and y 11 to 15. That leaves a one-unit white margin on every side.
    painter.fillRect(QRect(11, 10, 5, 7), Qt::white);
    drawGlyph(painter, digit, 12, 11, kInk);
}

void drawHouse(QPainter& painter)
{
    painter.setPen(QPen(QColor(90, 50, 20), 1));
    painter.setBrush(QColor(245, 225, 175));
    // The half-unit coordinates put the 1-unit pen on pixel centres, so the outlines stay sharp
    // under antialiasing.
    painter.drawRect(QRectF(3.5, 8.5, 9, 7));
    painter.setBrush(QColor(180, 30, 20));
    // The chimney is drawn before the roof so that the roof hides its lower part. The roof edge
    // rises one unit per unit across, so it reaches y = 4 at x = 10.5 and y = 6 at x = 12.5, and
    // only the chimney's top shows.
    painter.drawRect(QRectF(10.5, 2.5, 2, 4));  // chimney
    painter.drawPolygon(QPolygonF({QPointF(0.5, 9.0), QPointF(8.0, 1.5), QPointF(15.5, 9.0)}));
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(120, 70, 30));
    // The door is drawn last and without a pen, so it reaches y = 16 and covers the wall's lower
    // edge at 15.5.
    painter.drawRect(QRectF(7, 11, 3, 5));  // door
}

void drawTarget(QPainter& painter)
{
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(kTargetBlue, 1.2));
    painter.drawEllipse(QPointF(7.5, 7.5), 6.3, 6.3);
    painter.drawEllipse(QPointF(7.5, 7.5), 3.2, 3.2);
    painter.setPen(QPen(kTargetBlue, 1));
    painter.drawLine(QPointF(7.5, 0), QPointF(7.5, 15));
    painter.drawLine(QPointF(0, 7.5), QPointF(15, 7.5));
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(210, 0, 0));
    painter.drawEllipse(QPointF(7.5, 7.5), 1.6, 1.6);
}

// A solid triangular head with its tip at a point, pointing along an angle (degrees, clockwise from +x).
void drawArrowHead(QPainter& painter, const QPointF& tip, double angle, double length, const QColor& color)
{
    // Builds the head in a local frame where the tip is the origin and the head points along +x,
    // so one triangle serves every angle. Its base lies `length` behind the tip and spreads 0.75 ×
    // length to each side; length 5.5 gives 4.125. Because y grows downward, 90 points down.
    // save() and restore() give the caller its transform back.
    painter.save();
    painter.translate(tip);
    painter.rotate(angle);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    const double half = length * 0.75;
    painter.drawPolygon(QPolygonF({QPointF(0, 0), QPointF(-length, -half), QPointF(-length, half)}));
    painter.restore();
}

void drawBackArrow(QPainter& painter)
{
    // An arc from the lower right over the top to the left, ending in a head pointing down.
    QPainterPath arc;
    // The arc ends at (3.0, 8.5). The head pointing down with its tip at (3.0, 14.5) and length
    // 5.5 has its base at y = 9.0, just below the arc's end, so the line and the head read as one
    // arrow.
    arc.moveTo(12.5, 14.0);
    arc.cubicTo(16.5, 10.0, 14.5, 3.0, 8.5, 3.0);
    arc.cubicTo(4.5, 3.0, 3.0, 5.5, 3.0, 8.5);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(kArrowGreen, 2.2, Qt::SolidLine, Qt::RoundCap));
    painter.drawPath(arc);
    drawArrowHead(painter, QPointF(3.0, 14.5), 90, 5.5, kArrowGreen);
}

void drawDottedPath(QPainter& painter)
{
    // Dots along an S-shaped run from the lower left to the upper right, ending in an arrow head.
    QPainterPath run;
    run.moveTo(1.5, 15.0);
    run.cubicTo(1.5, 6.0, 9.0, 11.0, 12.0, 3.0);
    painter.setPen(Qt::NoPen);
    painter.setBrush(kPathBlue);
    constexpr int kDots = 6;
    // pointAtPercent takes 0, 1/6 … 5/6 and never 1.0. The sixth dot therefore stops short of the
    // curve's end at (12, 3), leaving room for the head whose tip is at (13.5, 0.5). The angle of
    // -65 turns it up and to the right.
    for (int dot = 0; dot < kDots; ++dot)
        painter.drawEllipse(run.pointAtPercent(dot / double(kDots)), 1.1, 1.1);
    drawArrowHead(painter, QPointF(13.5, 0.5), -65, 4.5, kPathBlue);
}

void drawStop(QPainter& painter)
{
    QPolygonF octagon;
    for (int corner = 0; corner < 8; ++corner) {
        // Starting at 22.5° and stepping by 45° keeps the corners off the axes, so the sides, top
        // and bottom are flat edges. With radius 7.4 each flat edge sits 7.4 × cos 22.5° ≈ 6.84
        // from the centre, which spans about y 1.66 to 15.34 inside the 17-unit height.
        const double angle = (22.5 + 45.0 * corner) * std::numbers::pi / 180.0;
        octagon << QPointF(8.0 + 7.4 * std::cos(angle), 8.5 + 7.4 * std::sin(angle));
    }
    painter.setPen(QPen(QColor(120, 0, 0), 1));
    painter.setBrush(QColor(215, 20, 20));
    painter.drawPolygon(octagon);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawRect(QRectF(3.5, 7.5, 9, 2));
}

void drawRefreshArrow(QPainter& painter, const QPointF& centre, double radius)
{
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(kArrowGreen, 1.6, Qt::SolidLine, Qt::FlatCap));
    const QRectF box(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
    // drawArc takes angles in sixteenths of a degree, counter-clockwise from three o'clock. The
    // arc runs from 60° through 280° to 340°, leaving the 80° gap on the right, between 340° and
    // 60°.
    painter.drawArc(box, 60 * 16, 280 * 16);
    // The head at the upper end of the arc, turning clockwise.
    const double angle = 60.0 * std::numbers::pi / 180.0;
    // The y value is subtracted because arc angles are measured upward while screen y grows
    // downward. With centre (8, 11.5) and radius 4, the end is at about (10, 8.04); the tip is
    // moved to about (11.5, 8.84) and turned 30° down to the right.
    const QPointF end(centre.x() + radius * std::cos(angle), centre.y() - radius * std::sin(angle));
    drawArrowHead(painter, end + QPointF(1.5, 0.8), 30, 3.5, kArrowGreen);
}

void drawUpdateCoordinates(QPainter& painter)
{
    // Each glyph is 3 units wide, so starting at x = 2, 6 and 10 leaves a one-unit gap between
    // letters. The letters fill rows 1 to 5, above the arrow's circle, which starts at y = 7.5.
    drawGlyph(painter, 'X', 2, 1, kTargetBlue);
    drawGlyph(painter, 'Y', 6, 1, kTargetBlue);
    drawGlyph(painter, 'Z', 10, 1, kTargetBlue);
    drawRefreshArrow(painter, QPointF(8.0, 11.5), 4.0);
}

void drawDisplay(QPainter& painter)
{
    // Every shape here is on whole pixels, so antialiasing is turned off to keep the edges hard.
    // withPencil's restore() turns it back on before the pencil is drawn.
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(QColor(60, 60, 60), 1));
    painter.setBrush(QColor(150, 150, 150));
    painter.drawRect(QRect(0, 1, 15, 11));  // the case
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(10, 60, 20));
    painter.drawRect(QRect(2, 3, 12, 8));  // the screen
    for (int line = 0; line < 3; ++line)
        painter.fillRect(QRect(3, 4 + 2 * line, 4 + 3 * ((line + 1) % 3), 1), QColor(90, 240, 110));
    painter.setBrush(QColor(90, 90, 90));
    painter.drawRect(QRect(6, 13, 4, 2));  // the stand
    painter.drawRect(QRect(3, 15, 10, 2));
}

// The "define" mark: a pencil lying across the lower-left corner, its point at the bottom.
void drawPencil(QPainter& painter)
{
    painter.save();
    // Moves the origin to the lower-left corner and turns local +x up and to the right. The lead
    // sits at the origin, and the pencil reaches 10.8 units along the diagonal.
    painter.translate(1.0, 16.0);
    painter.rotate(-45);
    painter.setPen(QPen(kInk, 0.8));
    painter.setBrush(QColor(240, 200, 150));
    painter.drawPolygon(QPolygonF({QPointF(0, 0), QPointF(3, -1.6), QPointF(3, 1.6)}));  // the wood
    painter.setBrush(QColor(250, 200, 0));
    painter.drawRect(QRectF(3, -1.6, 6, 3.2));  // the body
    painter.setBrush(QColor(240, 120, 150));
    painter.drawRect(QRectF(9, -1.6, 1.8, 3.2));  // the eraser
    painter.setPen(Qt::NoPen);
    painter.setBrush(kInk);
    painter.drawPolygon(QPolygonF({QPointF(0, 0), QPointF(1.1, -0.6), QPointF(1.1, 0.6)}));  // the lead
    painter.restore();
}

// The picture's own painter state is saved and restored, so whatever it leaves behind does not
// move or change the pencil drawn on top. For example, arrowDrawing translates the painter and
// drawDisplay turns antialiasing off. withDigit does the same for the badge.
Drawing withPencil(const Drawing& picture)
{
    return [picture](QPainter& painter) {
        painter.save();
        picture(painter);
        painter.restore();
        drawPencil(painter);
    };
}

Drawing withDigit(const Drawing& picture, char digit)
{
    return [picture, digit](QPainter& painter) {
        painter.save();
        picture(painter);
        painter.restore();
        drawDigitBadge(painter, digit);
    };
}

// The define commands reuse their go-to picture through recursion and add the pencil. An unknown
// id returns an empty function, which the public functions check before anything is cached.
Drawing toolbarDrawing(int command)
{
    switch (command) {
        case ID_GOTO_HOME:
            return drawHouse;
        case ID_GOTO_POSITION1:
            return withDigit(drawTarget, '1');
        case ID_GOTO_POSITION2:
            return withDigit(drawTarget, '2');
        case ID_GOTO_POSITION3:
            return withDigit(drawTarget, '3');
        case ID_GOTO_PREVIOUS:
            return drawBackArrow;
        case ID_PATH1:
            return withDigit(drawDottedPath, '1');
        case ID_PATH2:
            return withDigit(drawDottedPath, '2');
        case ID_STOP:
            return drawStop;
        case ID_UPDATE_COORDINATES:
            return drawUpdateCoordinates;
        case ID_REFRESH_CONTROLLER:
            return drawDisplay;
        case ID_DEFINE_HOME:
            return withPencil(toolbarDrawing(ID_GOTO_HOME));
        case ID_DEFINE_POSITION1:
            return withPencil(toolbarDrawing(ID_GOTO_POSITION1));
        case ID_DEFINE_POSITION2:
            return withPencil(toolbarDrawing(ID_GOTO_POSITION2));
        case ID_DEFINE_POSITION3:
            return withPencil(toolbarDrawing(ID_GOTO_POSITION3));
        case ID_DEFINE_PREVIOUS:
            return withPencil(toolbarDrawing(ID_GOTO_PREVIOUS));
        case ID_DEFINE_PATH1:
            return withPencil(toolbarDrawing(ID_PATH1));
        case ID_DEFINE_PATH2:
            return withPencil(toolbarDrawing(ID_PATH2));
        default:
            return {};
    }
}

// A solid arrow pointing up, turned to the direction asked for.
Drawing arrowDrawing(int arrow)
{
    // The arrow is defined pointing up around the origin, then moved to (8, 8) and turned
    // clockwise by `turn` degrees. Its points span -7.5 to 7.5, so it stays within 0.5 to 15.5 of
    // the 16 x 16 picture at any of the four turns.
    double turn = 0;
    switch (arrow) {
        case IDI_ARROW_UP:
            turn = 0;
            break;
        case IDI_ARROW_RIGHT:
            turn = 90;
            break;
        case IDI_ARROW_DOWN:
            turn = 180;
            break;
        case IDI_ARROW_LEFT:
            turn = 270;
            break;
        default:
            return {};
    }
    return [turn](QPainter& painter) {
        painter.translate(8, 8);
        painter.rotate(turn);
        painter.setPen(Qt::NoPen);
        painter.setBrush(kInk);
        painter.drawPolygon(QPolygonF({QPointF(0, -7.5), QPointF(7.5, 0), QPointF(2.5, 0), QPointF(2.5, 7.5),
                                       QPointF(-2.5, 7.5), QPointF(-2.5, 0), QPointF(-7.5, 0)}));
    };
}

// The window's emblem: a crosshair over the stage's square plate, on a 32-unit grid. The same figures
// draw it on screen and write it as SVG for the desktop, so the two cannot drift apart.
namespace emblem {
// The 32-unit grid is the emblem's one coordinate system. drawApplicationEmblem scales it to the
// size asked for, and applicationIconSvg writes it as the SVG viewBox.
constexpr double kGrid = 32;
constexpr QRectF kPlate(1.5, 1.5, 29, 29);
constexpr double kPlateCorner = 5;
constexpr double kPlateEdgeWidth = 1.5;
constexpr QColor kPlateEdge{40, 50, 70};
constexpr QColor kSteelLight{200, 210, 225};
constexpr QColor kSteelDark{90, 105, 130};
constexpr QPointF kCentre(16, 16);
constexpr double kRingRadius = 10;
constexpr double kRingWidth = 2;
constexpr double kCrossFrom = 3;
constexpr double kCrossTo = 29;
constexpr double kCrossWidth = 1.5;
constexpr QColor kInkBlue{20, 30, 60};
constexpr double kDotRadius = 3.5;
constexpr QColor kDotRed{128, 0, 0};
}  // namespace emblem

void drawApplicationEmblem(QPainter& painter, double size)
{
    using namespace emblem;
    // The scale maps the grid onto `size` pixels. At 16 the factor is 0.5, so the plate's corner
    // at 1.5 lands at 0.75.
    painter.scale(size / kGrid, size / kGrid);
    // The gradient is given in grid units, before scaling, matching the SVG gradient's
    // userSpaceOnUse coordinates.
    QLinearGradient steel(0, 0, kGrid, kGrid);
    steel.setColorAt(0, kSteelLight);
    steel.setColorAt(1, kSteelDark);
    painter.setPen(QPen(kPlateEdge, kPlateEdgeWidth));
    painter.setBrush(steel);
    painter.drawRoundedRect(kPlate, kPlateCorner, kPlateCorner);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(kInkBlue, kRingWidth));
    painter.drawEllipse(kCentre, kRingRadius, kRingRadius);
    painter.setPen(QPen(kInkBlue, kCrossWidth));
    painter.drawLine(QPointF(kCentre.x(), kCrossFrom), QPointF(kCentre.x(), kCrossTo));
    painter.drawLine(QPointF(kCrossFrom, kCentre.y()), QPointF(kCrossTo, kCentre.y()));
    painter.setPen(Qt::NoPen);
    painter.setBrush(kDotRed);
    painter.drawEllipse(kCentre, kDotRadius, kDotRadius);
}

// A heap pointer rather than a static object, so the cache can be freed by the post routine while
// the application still exists, instead of at static destruction.
QHash<int, QIcon>* g_cache = nullptr;

// The pixmaps must go before the application object does.
void dropCache()
{
    delete g_cache;
    g_cache = nullptr;
}

QIcon cached(int key, const std::function<QIcon()>& make)
{
    if (!g_cache) {
        g_cache = new QHash<int, QIcon>;
        // The routine is registered only when the cache is created. If a call comes after
        // dropCache, the cache is created again and the routine registered again.
        qAddPostRoutine(dropCache);
    }
    // A key seen before returns its stored icon without calling `make`, so each picture is drawn
    // at most once per cache.
    auto found = g_cache->constFind(key);
    if (found != g_cache->cend())
        return *found;
    const QIcon icon = make();
    g_cache->insert(key, icon);
    return icon;
}

}  // namespace

QIcon toolbarIcon(int command)
{
    const Drawing drawing = toolbarDrawing(command);
    if (!drawing)
        return QIcon();
    // The Drawing is built on every call, but `make` runs only on a cache miss. It is called
    // synchronously inside cached(), so capturing `drawing` by reference is sound.
    return cached(command, [&drawing] { return makeIcon({kToolbarSize}, drawing); });
}

QIcon arrowIcon(int arrow)
{
    const Drawing drawing = arrowDrawing(arrow);
    if (!drawing)
        return QIcon();
    return cached(arrow, [&drawing] { return makeIcon({kArrowSize}, drawing); });
}

// The sizes applicationIcon renders; the list is exposed so the same sizes can be written out
// elsewhere.
QList<int> applicationIconSizes()
{
    return {16, 22, 24, 32, 48, 64, 128, 256};
}

QImage applicationIconImage(int size)
{
    // Unlike render(), this image has a pixel ratio of 1, so `size` is in device pixels and the
    // emblem is scaled to fill it.
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    drawApplicationEmblem(painter, size);
    painter.end();
    return image;
}

QByteArray applicationIconSvg()
{
    using namespace emblem;
    // `n` writes up to six significant digits with no trailing zeros, so 1.5 gives "1.5" and 32
    // gives "32". `colour` writes "#rrggbb".
    const auto n = [](double value) { return QByteArray::number(value, 'g', 6); };
    const auto colour = [](const QColor& c) { return c.name(QColor::HexRgb).toLatin1(); };
    QByteArray svg;
    svg += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    svg += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + n(kGrid) + "\" height=\"" + n(kGrid) +
           "\" viewBox=\"0 0 " + n(kGrid) + " " + n(kGrid) + "\">\n";
    svg += "  <title>Vorix</title>\n";
    svg += "  <defs><linearGradient id=\"steel\" gradientUnits=\"userSpaceOnUse\" x1=\"0\" y1=\"0\" x2=\"" +
           n(kGrid) + "\" y2=\"" + n(kGrid) + "\"><stop offset=\"0\" stop-color=\"" + colour(kSteelLight) +
           "\"/><stop offset=\"1\" stop-color=\"" + colour(kSteelDark) + "\"/></linearGradient></defs>\n";
    // Only rx is written; SVG takes ry equal to rx when ry is absent, which matches
    // drawRoundedRect's two equal radii of 5.
    svg += "  <rect x=\"" + n(kPlate.x()) + "\" y=\"" + n(kPlate.y()) + "\" width=\"" + n(kPlate.width()) +
           "\" height=\"" + n(kPlate.height()) + "\" rx=\"" + n(kPlateCorner) +
           "\" fill=\"url(#steel)\" stroke=\"" + colour(kPlateEdge) + "\" stroke-width=\"" +
           n(kPlateEdgeWidth) + "\"/>\n";
    svg += "  <circle cx=\"" + n(kCentre.x()) + "\" cy=\"" + n(kCentre.y()) + "\" r=\"" + n(kRingRadius) +
           "\" fill=\"none\" stroke=\"" + colour(kInkBlue) + "\" stroke-width=\"" + n(kRingWidth) + "\"/>\n";
    // The cross is one path: "M16 3V29" for the vertical line, then "M3 16H29" for the horizontal
    // one, the same ends drawApplicationEmblem draws.
    svg += "  <path d=\"M" + n(kCentre.x()) + " " + n(kCrossFrom) + "V" + n(kCrossTo) + "M" + n(kCrossFrom) +
           " " + n(kCentre.y()) + "H" + n(kCrossTo) + "\" stroke=\"" + colour(kInkBlue) +
           "\" stroke-width=\"" + n(kCrossWidth) + "\"/>\n";
    svg += "  <circle cx=\"" + n(kCentre.x()) + "\" cy=\"" + n(kCentre.y()) + "\" r=\"" + n(kDotRadius) +
           "\" fill=\"" + colour(kDotRed) + "\"/>\n";
    svg += "</svg>\n";
    return svg;
}

QIcon applicationIcon()
{
    // Stored under kAppIconKey in the same cache as the toolbar and arrow pictures, with one
    // pixmap per size at ratio 1.
    return cached(kAppIconKey, [] {
        // Every size the desktop uses, so that the window icon stays sharp at any scale.
        QIcon icon;
        for (int size : applicationIconSizes())
            icon.addPixmap(QPixmap::fromImage(applicationIconImage(size)));
        return icon;
    });
}

}  // namespace vorix::res
