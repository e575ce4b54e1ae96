// The plan's arithmetic: frames, areas, labels, pixel to micrometre mapping, hit tests and the marker.
#include "view/PlotGeometry.h"

#include <QTest>

#include <algorithm>
#include <cstdlib>

using vorix::MarkerLines;
using vorix::PlotGeometry;
using vorix::PlotRect;
using vorix::StagePosition;

// These declarations let PlotRect and StagePosition be QTest data columns and be read back with
// QFETCH.
Q_DECLARE_METATYPE(PlotRect)
Q_DECLARE_METATYPE(StagePosition)

namespace {

QString describe(const PlotRect& r)
{
    return QStringLiteral("(%1, %2) .. (%3, %4)").arg(r.left).arg(r.top).arg(r.right).arg(r.bottom);
}

// Microsteps for a whole number of micrometres.
constexpr int32_t um(int32_t micrometres)
{
    // The marker rows assume one microstep is 0.04 µm. Under that assumption a result is exact
    // only for whole micrometres: the value is a microstep count, not a length.
    return micrometres * vorix::kMicrostepsPerUm;
}

}  // namespace

class PlotGeometryTest : public QObject {
    Q_OBJECT

private slots:
    void sizeAndRects_data();
    void sizeAndRects();
    void labels_data();
    void labels();
    void pixelToUm_data();
    void pixelToUm();
    void hitTest_data();
    void hitTest();
    void marker_data();
    void marker();
    void windowsWithoutPlot_data();
    void windowsWithoutPlot();
    void extremeScales_data();
    void extremeScales();
};

void PlotGeometryTest::sizeAndRects_data()
{
    QTest::addColumn<int>("clientHeight");
    QTest::addColumn<int>("b");
    QTest::addColumn<float>("scale");
    QTest::addColumn<PlotRect>("xyEdge");
    QTest::addColumn<PlotRect>("xyArea");
    QTest::addColumn<PlotRect>("zEdge");
    QTest::addColumn<PlotRect>("zStrip");

    // The plan size b is clientHeight − 100. The scale is 25400 / b truncated, so 25400 / 400 =
    // 63.5 gives 63. The XY frame spans 65..b+73 across and 20..b+28 down, and its area is inset
    // by 2 on each side. The Z frame starts at b+95 and is b/18 + 8 wide.
    QTest::newRow("b 400") << 500 << 400 << 63.0f << PlotRect{65, 20, 473, 428} << PlotRect{67, 22, 471, 426}
                           << PlotRect{495, 20, 525, 428} << PlotRect{497, 22, 523, 426};
    // 25400 / 413 = 61.5 and 413 / 18 = 22.9: both truncate.
    QTest::newRow("b 413") << 513 << 413 << 61.0f << PlotRect{65, 20, 486, 441} << PlotRect{67, 22, 484, 439}
                           << PlotRect{508, 20, 538, 441} << PlotRect{510, 22, 536, 439};
    // 414 / 18 is exactly 23, so the Z frame widens to 31 pixels (509..540). With b 413 it is 30
    // pixels, because 413 / 18 truncates to 22. 25400 / 414 = 61.35 gives a scale of 61.
    QTest::newRow("b 414") << 514 << 414 << 61.0f << PlotRect{65, 20, 487, 442} << PlotRect{67, 22, 485, 440}
                           << PlotRect{509, 20, 540, 442} << PlotRect{511, 22, 538, 440};
}

void PlotGeometryTest::sizeAndRects()
{
    QFETCH(int, clientHeight);
    const PlotGeometry geometry(clientHeight);
    QVERIFY(geometry.valid());
    QTEST(geometry.b(), "b");
    QTEST(geometry.scale(), "scale");
    // PlotRect has no QTest text conversion, so describe builds a readable message when a
    // comparison fails.
    const auto check = [](const PlotRect& actual, const PlotRect& expected) {
        QVERIFY2(actual == expected, qPrintable(describe(actual) + " != " + describe(expected)));
    };
    QFETCH(PlotRect, xyEdge);
    check(geometry.xyEdge(), xyEdge);
    QFETCH(PlotRect, xyArea);
    check(geometry.xyArea(), xyArea);
    QFETCH(PlotRect, zEdge);
    check(geometry.zEdge(), zEdge);
    QFETCH(PlotRect, zStrip);
    check(geometry.zStrip(), zStrip);
}

void PlotGeometryTest::labels_data()
{
    QTest::addColumn<int>("clientHeight");
    QTest::addColumn<QList<QPoint>>("origins");  // "-12700", "Y", "12700", "X", "Z"

    // The rows follow a pattern: Y's row is 15 + b/2, the 12700 label's row is b + 15, X's column
    // is 60 + b/2, and X and Z share row b + 40. For b 413 that gives 221, 428, 266 and 453.
    QTest::newRow("b 400") << 500 << QList<QPoint>{{10, 10}, {40, 215}, {5, 415}, {260, 440}, {504, 440}};
    QTest::newRow("b 413") << 513 << QList<QPoint>{{10, 10}, {40, 221}, {5, 428}, {266, 453}, {517, 453}};
}

void PlotGeometryTest::labels()
{
    QFETCH(int, clientHeight);
    QFETCH(QList<QPoint>, origins);
    const PlotGeometry geometry(clientHeight);
    const QStringList texts{"-12700", "Y", "12700", "X", "Z"};
    const auto labels = geometry.labels();
    // labels() must hold at least five entries, in the order given by texts, and each single-label
    // accessor must agree with its entry.
    for (int i = 0; i < 5; ++i) {
        QCOMPARE(QString::fromLatin1(labels[i].text), texts[i]);
        QCOMPARE(labels[i].origin, origins[i]);
    }
    QCOMPARE(geometry.labelNegative(), origins[0]);
    QCOMPARE(geometry.labelY(), origins[1]);
    QCOMPARE(geometry.labelPositive(), origins[2]);
    QCOMPARE(geometry.labelX(), origins[3]);
    QCOMPARE(geometry.labelZ(), origins[4]);
}

void PlotGeometryTest::pixelToUm_data()
{
    QTest::addColumn<int>("clientHeight");
    QTest::addColumn<bool>("column");  // true: xUm of a column, false: yUm of a row
    QTest::addColumn<int>("pixel");
    QTest::addColumn<int>("expected");

    // A column maps as (column − 67) × s − 12700, held to ±12700. With s 63, column 68 gives 63 −
    // 12700 = −12637. Column 470 (b + 70) would give 12689 but is pinned to 12700.
    QTest::newRow("first column") << 500 << true << 67 << -12700;
    QTest::newRow("second column") << 500 << true << 68 << -12637;
    QTest::newRow("last but one column") << 500 << true << 469 << 402 * 63 - 12700;
    QTest::newRow("last column is the travel's end") << 500 << true << 470 << 12700;
    // Points beyond the travel's ends are held at them.
    QTest::newRow("column past the area") << 500 << true << 471 << 12700;
    QTest::newRow("column left of the area") << 500 << true << 60 << -12700;
    QTest::newRow("first row") << 500 << false << 22 << -12700;
    QTest::newRow("last but one row") << 500 << false << 424 << 402 * 63 - 12700;
    QTest::newRow("last row is the travel's end") << 500 << false << 425 << 12700;
    // The column rule is b + 70 and the row rule b + 25; each applies to its own axis only.
    QTest::newRow("row b + 70 follows the formula, held at the end") << 500 << false << 470 << 12700;
    QTest::newRow("column b + 25 follows the formula") << 500 << true << 425 << 358 * 63 - 12700;
    QTest::newRow("b 413 last column") << 513 << true << 483 << 12700;
    QTest::newRow("b 413 last row") << 513 << false << 438 << 12700;
    // 415 * 61 - 12700 = 12615: inside the travel, kept.
    QTest::newRow("b 413 last but one row") << 513 << false << 437 << 415 * 61 - 12700;
    // With b = 254 (s = 100) the area's last columns but one would reach 12900 and 12800.
    QTest::newRow("b 254 column b + 69") << 354 << true << 323 << 12700;
    QTest::newRow("b 254 column b + 68") << 354 << true << 322 << 12700;
    QTest::newRow("b 254 column b + 67") << 354 << true << 321 << 12700;
    QTest::newRow("b 254 column b + 66") << 354 << true << 320 << 12600;
    QTest::newRow("b 254 row b + 24") << 354 << false << 278 << 12700;
    QTest::newRow("b 254 first row") << 354 << false << 22 << -12700;
}

void PlotGeometryTest::pixelToUm()
{
    QFETCH(int, clientHeight);
    QFETCH(bool, column);
    QFETCH(int, pixel);
    const PlotGeometry geometry(clientHeight);
    QTEST(column ? geometry.xUm(pixel) : geometry.yUm(pixel), "expected");
}

void PlotGeometryTest::hitTest_data()
{
    QTest::addColumn<QPoint>("point");
    QTest::addColumn<bool>("inXY");
    QTest::addColumn<bool>("inZ");

    // b = 400: XY area (67, 22) .. (471, 426), Z strip (497, 22) .. (523, 426), right and bottom exclusive.
    QTest::newRow("XY upper left") << QPoint(67, 22) << true << false;
    QTest::newRow("XY lower right") << QPoint(470, 425) << true << false;
    QTest::newRow("left of XY") << QPoint(66, 100) << false << false;
    QTest::newRow("above XY") << QPoint(100, 21) << false << false;
    QTest::newRow("right of XY") << QPoint(471, 100) << false << false;
    QTest::newRow("below XY") << QPoint(100, 426) << false << false;
    QTest::newRow("between the areas") << QPoint(485, 200) << false << false;
    QTest::newRow("Z upper left") << QPoint(497, 22) << false << true;
    QTest::newRow("Z lower right") << QPoint(522, 425) << false << true;
    QTest::newRow("left of Z") << QPoint(496, 200) << false << false;
    QTest::newRow("right of Z") << QPoint(523, 200) << false << false;
    QTest::newRow("below Z") << QPoint(510, 426) << false << false;
    QTest::newRow("on a frame") << QPoint(65, 20) << false << false;
}

void PlotGeometryTest::hitTest()
{
    QFETCH(QPoint, point);
    const PlotGeometry geometry(500);
    QTEST(geometry.inXY(point), "inXY");
    QTEST(geometry.inZ(point), "inZ");
    // The areas filled on the plan are the ones a click is looked up in.
    QCOMPARE(geometry.xyArea().toRect().contains(point), geometry.inXY(point));
    QCOMPARE(geometry.zStrip().toRect().contains(point), geometry.inZ(point));
}

void PlotGeometryTest::marker_data()
{
    QTest::addColumn<StagePosition>("position");
    QTest::addColumn<QLine>("horizontal");
    QTest::addColumn<QLine>("vertical");
    QTest::addColumn<QLine>("zBar");

    // b = 400, s = 63.
    QTest::newRow("travel's upper-left corner")
        << StagePosition{um(-12700), um(-12700), um(-12700)} << QLine(61, 22, 73, 22) << QLine(67, 16, 67, 28)
        << QLine(497, 22, 523, 22);
    // u = 25400: 25400 / 63 = 403.17, so the cross is centred on column 470, the last of the area.
    QTest::newRow("X at +12700 um") << StagePosition{um(12700), 0, 0} << QLine(464, 223, 476, 223)
                                    << QLine(470, 217, 470, 229) << QLine(497, 223, 523, 223);
    QTest::newRow("Z at +12700 um") << StagePosition{0, 0, um(12700)} << QLine(262, 223, 274, 223)
                                    << QLine(268, 217, 268, 229) << QLine(497, 425, 523, 425);
    // One microstep is 0.04 um: 12700.04 / 63 lands on the same pixels as the centre.
    QTest::newRow("one microstep") << StagePosition{1, 1, 1} << QLine(262, 223, 274, 223)
                                   << QLine(268, 217, 268, 229) << QLine(497, 223, 523, 223);
    // u = -4300: u / s = -68.25, so the ends truncate toward zero: -7.25 -> -7, 4.75 -> 4, -1.25 -> -1.
    QTest::newRow("far left truncates toward zero")
        << StagePosition{um(-17000), um(-17000), um(-17000)} << QLine(-7, -46, 4, -46)
        << QLine(-1, -52, -1, -40) << QLine(497, -46, 523, -46);
}

void PlotGeometryTest::marker()
{
    QFETCH(StagePosition, position);
    QFETCH(QLine, horizontal);
    QFETCH(QLine, vertical);
    QFETCH(QLine, zBar);
    const MarkerLines lines = PlotGeometry(500).markerLines(position);
    QCOMPARE(lines.horizontal, horizontal);
    QCOMPARE(lines.vertical, vertical);
    QCOMPARE(lines.zBar, zBar);
    QCOMPARE(lines.centre(), QPoint(vertical.x1(), horizontal.y1()));
    const PlotRect cross = lines.crossBounds();
    // The cross's bounds end at the lines' own end coordinates, while the Z bar's bounds are one
    // row tall.
    QVERIFY(cross == (PlotRect{horizontal.x1(), vertical.y1(), horizontal.x2(), vertical.y2()}));
    const PlotRect bar = lines.zBarBounds();
    QVERIFY(bar == (PlotRect{zBar.x1(), zBar.y1(), zBar.x2(), zBar.y1() + 1}));
}

void PlotGeometryTest::windowsWithoutPlot_data()
{
    QTest::addColumn<int>("clientHeight");
    // Height 100 gives b 0. Height 25501 gives b 25401, where 25400 / 25401 truncates to a scale
    // of 0.
    QTest::newRow("height 0") << 0;
    QTest::newRow("height 60") << 60;
    QTest::newRow("height 100, b 0") << 100;
    QTest::newRow("negative height") << -50;
    QTest::newRow("b 25401, scale would be 0") << 25501;
    QTest::newRow("b far beyond") << 1000000;
}

void PlotGeometryTest::windowsWithoutPlot()
{
    QFETCH(int, clientHeight);
    const PlotGeometry geometry(clientHeight);
    // A default-constructed geometry must behave exactly like one built from an unusable height.
    for (const PlotGeometry& noPlot : {geometry, PlotGeometry()}) {
        QVERIFY(!noPlot.valid());
        QCOMPARE(noPlot.scale(), 0.0f);
        for (const PlotRect& rect : {noPlot.xyEdge(), noPlot.xyArea(), noPlot.zEdge(), noPlot.zStrip()})
            QVERIFY(rect.isEmpty());
        const int b = noPlot.b();
        // Points where the areas would lie, and the points the travel's ends map from.
        for (const QPoint& point : {QPoint(67, 22), QPoint(0, 0), QPoint(b + 70, b + 25), QPoint(b + 97, 22),
                                    QPoint(b + 100, b / 2), QPoint(200, 200)}) {
            QVERIFY(!noPlot.inXY(point));
            QVERIFY(!noPlot.inZ(point));
            QCOMPARE(noPlot.xUm(point.x()), 0);
            QCOMPARE(noPlot.yUm(point.y()), 0);
        }
        QVERIFY(noPlot.markerLines({0, 0, 0}).isEmpty());
        QVERIFY(noPlot.markerLines({0, 0, 0}).crossBounds().isEmpty());
        QVERIFY(noPlot.markerLines({0, 0, 0}).zBarBounds().isEmpty());
    }
}

void PlotGeometryTest::extremeScales_data()
{
    QTest::addColumn<int>("clientHeight");
    QTest::addColumn<float>("scale");
    QTest::addColumn<int>("lastButOneColumnUm");

    // The smallest and the largest plots that still have a scale of a whole micrometre per pixel. The
    // area is b + 4 pixels wide: with a large s its columns before the last one would map past 12700,
    // and are held there.
    QTest::newRow("b 1") << 101 << 25400.0f << 12700;
    QTest::newRow("b 25400") << 25500 << 1.0f << 12700;
}

void PlotGeometryTest::extremeScales()
{
    QFETCH(int, clientHeight);
    const PlotGeometry geometry(clientHeight);
    QVERIFY(geometry.valid());
    QTEST(geometry.scale(), "scale");
    const int b = geometry.b();
    QCOMPARE(geometry.xyArea().width(), b + 4);
    QTEST(geometry.xUm(b + 69), "lastButOneColumnUm");
    QCOMPARE(geometry.xUm(b + 70), 12700);
    // Every column and row of the area lies within the travel.
    for (int px = geometry.xyArea().left; px < geometry.xyArea().right; px += std::max(1, b / 64)) {
        QVERIFY(std::abs(geometry.xUm(px)) <= 12700);
        QVERIFY(std::abs(geometry.yUm(px - 67 + 22)) <= 12700);
    }
    // Column b + 70 and row b + 25 are the last pixels inside the area at both extremes.
    QVERIFY(geometry.inXY(QPoint(b + 70, b + 25)));
    const MarkerLines lines = geometry.markerLines({0, 0, 0});
    QVERIFY(geometry.inXY(lines.centre()));
    QVERIFY(geometry.inZ(lines.zBar.p1()));
}

// The geometry is plain arithmetic, so no GUI application object is created.
QTEST_GUILESS_MAIN(PlotGeometryTest)
#include "PlotGeometryTest.moc"
