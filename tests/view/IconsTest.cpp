// The pictures the program draws for its toolbar buttons, step buttons and window.
#include "res/Resources.h"

#include <QApplication>
#include <QImage>
#include <QTest>

#include <algorithm>

using namespace vorix::res;

namespace {

// Toolbar pictures are rendered and checked at this 16×17 size, so a button has 272 pixels. That
// count is the upper bound in the ink check, and the two 5×6 corner rectangles used below fit
// inside it.
constexpr QSize kToolbarButton(16, 17);

// Converting to ARGB32 gives every rendered picture the same pixel format, so qAlpha, qGray and
// whole-image equality compare like with like. The callers also check the size, because the
// pixmap's size is not assumed to equal the requested one.
QImage picture(const QIcon& icon, const QSize& size)
{
    return icon.pixmap(size).toImage().convertToFormat(QImage::Format_ARGB32);
}

// The number of pixels in a rectangle that are more opaque than not.
int inkIn(const QImage& image, const QRect& area)
{
    // QRect's right() and bottom() are the last pixels inside it, so both loops use <=. For
    // example, QRect(11, 0, 5, 6) covers columns 11..15 and rows 0..5. A pixel counts as ink when
    // its alpha is in 128..255.
    int ink = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (qAlpha(image.pixel(x, y)) > 127)
                ++ink;
    return ink;
}

// Every command that has a toolbar button.
const QList<int> kToolbarCommands{
    ID_GOTO_HOME,
    ID_GOTO_POSITION1,
    ID_GOTO_POSITION2,
    ID_GOTO_POSITION3,
    ID_GOTO_PREVIOUS,
    ID_PATH1,
    ID_PATH2,
    ID_STOP,
    ID_UPDATE_COORDINATES,
    ID_REFRESH_CONTROLLER,
    ID_DEFINE_HOME,
    ID_DEFINE_POSITION1,
    ID_DEFINE_POSITION2,
    ID_DEFINE_POSITION3,
    ID_DEFINE_PREVIOUS,
    ID_DEFINE_PATH1,
    ID_DEFINE_PATH2,
};

}  // namespace

class IconsTest : public QObject {
    Q_OBJECT

private slots:
    void toolbarPicturesAreDrawnAndDistinct();
    void definePicturesMatchTheirCommands_data();
    void definePicturesMatchTheirCommands();
    void arrowsPointTheirWay_data();
    void arrowsPointTheirWay();
    void applicationIcon();
    void unknownIdsGiveNoPicture_data();
    void unknownIdsGiveNoPicture();
};

void IconsTest::toolbarPicturesAreDrawnAndDistinct()
{
    // The toolbars hold these commands and no others.
    QList<int> onToolbars;
    // Gaps and bars are separators, not commands, so they are dropped. A command that appeared
    // twice across the two toolbars would stay in the list twice and fail the comparison.
    for (int id : toolbar128() + toolbar152())
        if (id != kToolbarGap && id != kToolbarBar)
            onToolbars.append(id);
    // Both lists are sorted so the order of buttons on the toolbars does not matter, only which
    // commands are there.
    std::sort(onToolbars.begin(), onToolbars.end());
    QList<int> commands = kToolbarCommands;
    std::sort(commands.begin(), commands.end());
    QCOMPARE(onToolbars, commands);

    QList<QImage> pictures;
    for (int command : commands) {
        const QIcon icon = toolbarIcon(command);
        QVERIFY2(!icon.isNull(), qPrintable(QString::number(command)));
        const QImage image = picture(icon, kToolbarButton);
        QCOMPARE(image.size(), kToolbarButton);
        const int ink = inkIn(image, image.rect());
        // A picture, not a blank or a filled button.
        const QString inkCount = QStringLiteral("%1: %2 pixels").arg(command).arg(ink);
        // An icon needs at least 30 inked pixels and must not cover all 272, which rules out blank
        // pictures and fully filled ones.
        QVERIFY2(ink >= 30 && ink < 16 * 17, qPrintable(inkCount));
        pictures.append(image);
    }
    // Each pair is checked once, 17 × 16 / 2 = 136 pairs. pictures[i] was appended in the order of
    // commands, so commands[i] names it in the failure message.
    for (int i = 0; i < pictures.size(); ++i)
        for (int j = i + 1; j < pictures.size(); ++j)
            QVERIFY2(pictures[i] != pictures[j],
                     qPrintable(QStringLiteral("%1 and %2 look alike").arg(commands[i]).arg(commands[j])));
}

void IconsTest::definePicturesMatchTheirCommands_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<int>("define");
    QTest::newRow("home") << int(ID_GOTO_HOME) << int(ID_DEFINE_HOME);
    QTest::newRow("position 1") << int(ID_GOTO_POSITION1) << int(ID_DEFINE_POSITION1);
    QTest::newRow("position 2") << int(ID_GOTO_POSITION2) << int(ID_DEFINE_POSITION2);
    QTest::newRow("position 3") << int(ID_GOTO_POSITION3) << int(ID_DEFINE_POSITION3);
    QTest::newRow("previous") << int(ID_GOTO_PREVIOUS) << int(ID_DEFINE_PREVIOUS);
    QTest::newRow("path 1") << int(ID_PATH1) << int(ID_DEFINE_PATH1);
    QTest::newRow("path 2") << int(ID_PATH2) << int(ID_DEFINE_PATH2);
}

void IconsTest::definePicturesMatchTheirCommands()
{
    QFETCH(int, command);
    QFETCH(int, define);
    const QImage plain = picture(toolbarIcon(command), kToolbarButton);
    const QImage defining = picture(toolbarIcon(define), kToolbarButton);
    // The define picture is the command's picture with a mark in its lower-left corner: the upper
    // right is the same and holds part of the picture.
    const QRect upperRight(11, 0, 5, 6);
    // Requiring ink here keeps the equality below from passing on two empty corners.
    QVERIFY(inkIn(plain, upperRight) > 0);
    QCOMPARE(defining.copy(upperRight), plain.copy(upperRight));
    // These are columns 0..4 and rows 11..16, the last row included.
    const QRect lowerLeft(0, 11, 5, 6);
    QVERIFY(defining.copy(lowerLeft) != plain.copy(lowerLeft));
}

void IconsTest::arrowsPointTheirWay_data()
{
    QTest::addColumn<int>("arrow");
    QTest::addColumn<QPoint>("direction");
    QTest::newRow("up") << int(IDI_ARROW_UP) << QPoint(0, -1);
    QTest::newRow("down") << int(IDI_ARROW_DOWN) << QPoint(0, 1);
    QTest::newRow("left") << int(IDI_ARROW_LEFT) << QPoint(-1, 0);
    QTest::newRow("right") << int(IDI_ARROW_RIGHT) << QPoint(1, 0);
}

void IconsTest::arrowsPointTheirWay()
{
    QFETCH(int, arrow);
    QFETCH(QPoint, direction);
    const QIcon icon = arrowIcon(arrow);
    QVERIFY(!icon.isNull());
    const QImage image = picture(icon, QSize(16, 16));
    QCOMPARE(image.size(), QSize(16, 16));
    // The wide head lies in the half the arrow points to; the shaft in the other half is narrower.
    const QRect top(0, 0, 16, 8), bottom(0, 8, 16, 8), left(0, 0, 8, 16), right(8, 0, 8, 16);
    // Each data row has one non-zero component, and the half it picks is the one the arrow should
    // point into.
    const QRect ahead = direction.y() < 0   ? top
                        : direction.y() > 0 ? bottom
                        : direction.x() < 0 ? left
                                            : right;
    // The half compared against is always the opposite of ahead.
    const QRect behind = ahead == top ? bottom : ahead == bottom ? top : ahead == left ? right : left;
    const int inkAhead = inkIn(image, ahead), inkBehind = inkIn(image, behind);
    const QString counts = QStringLiteral("%1 ahead, %2 behind").arg(inkAhead).arg(inkBehind);
    QVERIFY2(inkAhead > inkBehind, qPrintable(counts));
    // The arrow is a solid dark shape.
    int darkest = 255;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            if (qAlpha(image.pixel(x, y)) == 255)
                darkest = std::min(darkest, qGray(image.pixel(x, y)));
    QVERIFY(darkest < 64);
}

void IconsTest::applicationIcon()
{
    const QIcon icon = vorix::res::applicationIcon();
    QVERIFY(!icon.isNull());
    // The icon must list exactly 32×32 among its sizes, not merely scale to it.
    QVERIFY(icon.availableSizes().contains(QSize(32, 32)));
    const QImage image = picture(icon, QSize(32, 32));
    QCOMPARE(image.size(), QSize(32, 32));
    // More than 512 of the 1024 pixels must be inked, so the picture fills most of its square.
    QVERIFY(inkIn(image, image.rect()) > 32 * 32 / 2);
}

void IconsTest::unknownIdsGiveNoPicture_data()
{
    QTest::addColumn<bool>("toolbar");
    QTest::addColumn<int>("id");
    QTest::newRow("toolbar: 0") << true << 0;
    QTest::newRow("toolbar: a menu command") << true << int(ID_FILE_NEW);
    QTest::newRow("toolbar: a control") << true << int(IDC_MOVE);
    QTest::newRow("toolbar: the detour, on no toolbar") << true << int(ID_DEFINE_DETOUR2);
    QTest::newRow("toolbar: an arrow") << true << int(IDI_ARROW_UP);
    QTest::newRow("arrow: between the arrows") << false << 163;
    QTest::newRow("arrow: a command") << false << int(ID_STOP);
    QTest::newRow("arrow: negative") << false << -1;
}

void IconsTest::unknownIdsGiveNoPicture()
{
    QFETCH(bool, toolbar);
    QFETCH(int, id);
    // Each row calls only the one lookup its toolbar column selects.
    QVERIFY((toolbar ? toolbarIcon(id) : arrowIcon(id)).isNull());
}

// QTEST_MAIN sets up the application object that rendering QIcon pixmaps relies on.
QTEST_MAIN(IconsTest)
#include "IconsTest.moc"
