// The stage window's menu bar drawn from pictures of itself: it must look exactly as a menu bar drawn
// in full, whatever its titles' states, and draw in full only for a look it has not seen or while in use.
#include "stage/RestingMenuBar.h"

#include <QImage>
#include <QMenu>
#include <QVBoxLayout>
#include <QWidget>
#include <QtTest>

using namespace vorix;

namespace {

const QStringList kTitles = {QStringLiteral("&File"), QStringLiteral("&Robotics"), QStringLiteral("&Setup"),
                             QStringLiteral("&View"), QStringLiteral("&Help")};

void fill(QMenuBar* bar)
{
    for (const QString& title : kTitles)
        bar->addMenu(title)->addAction(QStringLiteral("Item"));
}

void greyTitles(QMenuBar* bar, bool grey)
{
    for (QAction* title : bar->actions())
        title->setEnabled(!grey);
}

}  // namespace

class RestingMenuBarTest : public QObject {
    Q_OBJECT
private slots:
    void looksAsABarDrawnInFull_data();
    void looksAsABarDrawnInFull();
    void eachLookIsDrawnOnce();
    void aBarInUseIsDrawnInFull();
};

void RestingMenuBarTest::looksAsABarDrawnInFull_data()
{
    QTest::addColumn<bool>("grey");
    QTest::addColumn<QString>("renamed");
    QTest::addColumn<int>("width");
    QTest::newRow("at rest") << false << QString() << 500;
    QTest::newRow("greyed during a move") << true << QString() << 500;
    QTest::newRow("a title renamed") << false << QStringLiteral("&Robots") << 500;
    QTest::newRow("narrowed") << false << QString() << 300;
}

void RestingMenuBarTest::looksAsABarDrawnInFull()
{
    QFETCH(bool, grey);
    QFETCH(QString, renamed);
    QFETCH(int, width);

    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* resting = new RestingMenuBar;
    auto* plain = new QMenuBar;
    for (QMenuBar* bar : {static_cast<QMenuBar*>(resting), plain}) {
        fill(bar);
        bar->setFixedWidth(500);
        layout->addWidget(bar);
    }
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // The look at rest is kept before anything changes.
    resting->repaint();
    QCoreApplication::processEvents();

    for (QMenuBar* bar : {static_cast<QMenuBar*>(resting), plain}) {
        greyTitles(bar, grey);
        if (!renamed.isEmpty())
            bar->actions().at(1)->setText(renamed);
        bar->setFixedWidth(width);
    }
    resting->repaint();
    QCoreApplication::processEvents();  // the new look's picture is taken
    const int drawings = resting->fullDrawings();
    const QImage fromPicture = resting->grab().toImage();
    QCOMPARE(resting->fullDrawings(), drawings);
    const QImage drawnInFull = plain->grab().toImage();
    QCOMPARE(fromPicture.size(), drawnInFull.size());
    QVERIFY(fromPicture == drawnInFull);
}

void RestingMenuBarTest::eachLookIsDrawnOnce()
{
    RestingMenuBar bar;
    fill(&bar);
    bar.resize(500, bar.sizeHint().height());
    bar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&bar));
    const int before = bar.fullDrawings();
    // Ten moves: the titles greyed and back each time.
    for (int move = 0; move < 10; ++move) {
        greyTitles(&bar, true);
        bar.repaint();
        QCoreApplication::processEvents();
        greyTitles(&bar, false);
        bar.repaint();
        QCoreApplication::processEvents();
    }
    // Each of the two looks drawn once on screen and once into its picture, and never again.
    QVERIFY2(bar.fullDrawings() - before <= 4, qPrintable(QString::number(bar.fullDrawings() - before)));
}

void RestingMenuBarTest::aBarInUseIsDrawnInFull()
{
    RestingMenuBar bar;
    fill(&bar);
    bar.resize(500, bar.sizeHint().height());
    bar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&bar));
    bar.repaint();
    QCoreApplication::processEvents();
    const int before = bar.fullDrawings();
    // A title under the mouse or chosen from the keyboard.
    bar.setActiveAction(bar.actions().at(2));
    QVERIFY(bar.activeAction());
    bar.repaint();
    bar.repaint();
    QCOMPARE(bar.fullDrawings() - before, 2);
}

QTEST_MAIN(RestingMenuBarTest)
#include "RestingMenuBarTest.moc"
