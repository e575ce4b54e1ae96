// The stage beneath the front ends, on the simulated controller: what a move's outcome says for each
// way it can end, with nobody told, and what the program believes about the position across a move,
// a refusal and a Set Origin.
#include "LinkOnSimulator.h"
#include "hostprog/CompletionWait.h"
#include "rig/Stage.h"

#include <gtest/gtest.h>
#include <QEventLoop>
#include <QTemporaryDir>

using namespace vorix;
using namespace vorix::test;

namespace {

class StageTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(rig.open()); }

    // The wait a front end keeps, without a window: sleeps on events until the byte or a wake.
    Stage::MoveWait sleeping()
    {
        return [this](const std::function<bool()>& keepWaiting) {
            return waitForCompletionByte(rig.link, loop, keepWaiting, false);
        };
    }

    QTemporaryDir folder;  // the book's file is kept here
    LinkOnSimulator rig;
    Stage stage{rig.commands, folder.filePath(QLatin1String(kPositionBookFileName))};
    QEventLoop* loop = nullptr;
};

}  // namespace

TEST_F(StageTest, aMoveThatEndsIsReadBackAndBelievedWithNobodyTold)
{
    const StagePosition target = positionToMicrosteps({120, -40, 300});
    const MoveOutcome outcome = stage.move(target, sleeping());
    EXPECT_EQ(outcome.ending, MoveOutcome::Ending::Completed);
    EXPECT_EQ(outcome.atUm, (UmPosition{120, -40, 300}));
    EXPECT_EQ(stage.position(), target);
    EXPECT_EQ(stage.lastRead(), target);
    EXPECT_TRUE(stage.positionKnown());
    EXPECT_FALSE(stage.lastMoveStopped());
    EXPECT_TRUE(stage.idle());
    // The move, then the settle and the two position requests.
    EXPECT_TRUE(rig.received().startsWith(hexBytes("6D")));
    EXPECT_TRUE(rig.received().endsWith(hexBytes("63 0D 63 0D")));
    EXPECT_TRUE(rig.prompter.shown().isEmpty());
}

TEST_F(StageTest, aRefusedMoveSendsNothingKeepsTheLastReadAndSaysWhy)
{
    stage.readPosition();
    rig.commands.safeTravel().set(
        SafeTravel{true, {AxisRange{-100, 200}, AxisRange{-12700, 12700}, AxisRange{-2000, 1000}}});
    rig.device.clearReceived();
    // A step aims the position at its target before the move; the refusal puts the last read back.
    const StagePosition target = positionToMicrosteps({0, 0, 1500});
    stage.aimAt(target);
    const MoveOutcome outcome = stage.move(target, sleeping());
    EXPECT_EQ(outcome.ending, MoveOutcome::Ending::Refused);
    EXPECT_EQ(
        outcome.refusal,
        QString::fromUtf8("Z 1500 µm is outside the safe travel (−2000 to 1000 µm). Nothing was moved."));
    EXPECT_EQ(rig.commands.moveRefusal(), outcome.refusal);
    EXPECT_EQ(outcome.atUm, (UmPosition{0, 0, 0}));
    EXPECT_EQ(stage.position(), (StagePosition{0, 0, 0}));
    EXPECT_FALSE(rig.received().contains(char(0x6D)));
    // Whoever made the move tells its user: the stage does not.
    EXPECT_TRUE(rig.prompter.shown().isEmpty());
    EXPECT_TRUE(stage.idle());
}

TEST_F(StageTest, aStoppedMoveSaysSoAndWhereTheStageWasReadToStand)
{
    rig.device.setSpeedFactor(1.0);  // slow enough to be stopped on its way
    const StagePosition target = positionToMicrosteps({5000, 0, 0});
    const MoveOutcome outcome = stage.move(target, [&](const std::function<bool()>& keepWaiting) {
        EXPECT_TRUE(stage.busy());
        EXPECT_FALSE(stage.idle());
        stage.stop();
        return waitForCompletionByte(rig.link, loop, keepWaiting, false);
    });
    EXPECT_EQ(outcome.ending, MoveOutcome::Ending::Stopped);
    EXPECT_TRUE(outcome.stopped());
    EXPECT_TRUE(stage.lastMoveStopped());
    EXPECT_TRUE(rig.received().contains(hexBytes("03 0D")));
    EXPECT_LT(outcome.atUm.X, 5000);
    EXPECT_EQ(outcome.atUm, stage.lastReadUm());
    EXPECT_TRUE(stage.idle());
}

TEST_F(StageTest, setOriginMovesTheStoredPositionsAndTheNextUseReadsFirst)
{
    stage.setPresets({UmPosition{100, 0, -5}, {0, 0, 0}, {-12700, 12700, 1}, {3, 4, 5}, {7, 8, 9}});
    stage.setPipetteLine(PipetteLine{});
    // The new origin stood at X 100 µm, Y 0.5 µm (rounded to the nearest micrometre), Z -5 µm.
    stage.coordinatesMoved(
        StagePosition{100 * kMicrostepsPerUm, kMicrostepsPerUm / 2, -5 * kMicrostepsPerUm});
    EXPECT_FALSE(stage.positionKnown());
    EXPECT_FALSE(stage.pipetteLine());
    EXPECT_EQ(stage.preset(Preset::Home), (UmPosition{0, 0, 0}));
    EXPECT_EQ(stage.preset(Preset::Position2), (UmPosition{-12800, 12700, 6}));
    EXPECT_EQ(stage.preset(Preset::Previous), (UmPosition{-93, 8, 14}));

    // A Reset moves nothing stored, and still the position is read before it is used.
    rig.device.clearReceived();
    stage.coordinatesMoved(std::nullopt);
    EXPECT_EQ(stage.preset(Preset::Home), (UmPosition{0, 0, 0}));
    stage.knownPosition();
    EXPECT_EQ(rig.received(), hexBytes("63 0D"));
    EXPECT_TRUE(stage.positionKnown());
    stage.knownPosition();
    EXPECT_EQ(rig.received(), hexBytes("63 0D"));
}

TEST_F(StageTest, aMarkReadsWhereTheStageStandsAndMovesWithTheOrigin)
{
    rig.device.setPosition({100 * kMicrostepsPerUm, -40 * kMicrostepsPerUm, 300 * kMicrostepsPerUm});
    stage.loadBook();
    const MarkOutcome marked = stage.markHere(QString(), QStringLiteral("by the vessel"));
    ASSERT_TRUE(marked.entry);
    EXPECT_EQ(marked.entry->name, QStringLiteral("Cell 1"));
    EXPECT_EQ(marked.entry->um, (UmPosition{100, -40, 300}));
    EXPECT_TRUE(rig.received().endsWith(hexBytes("63 0D")));

    // A name the book holds is refused before anything is asked of the controller.
    rig.device.clearReceived();
    const MarkOutcome again = stage.markHere(QStringLiteral("cell 1"), QString());
    EXPECT_FALSE(again.entry);
    EXPECT_TRUE(again.nameRefused);
    EXPECT_TRUE(rig.received().isEmpty());

    // Set Origin where the stage stands: the mark is at the new origin, in memory and in the file.
    stage.coordinatesMoved(
        StagePosition{100 * kMicrostepsPerUm, -40 * kMicrostepsPerUm, 300 * kMicrostepsPerUm});
    EXPECT_TRUE(stage.bookShiftProblem().isEmpty());
    EXPECT_EQ(stage.book().book().at(0).um, (UmPosition{0, 0, 0}));
    EXPECT_EQ(loadPositionBook(stage.book().path()).book, stage.book().book());
}
