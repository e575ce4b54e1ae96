// The capture list without its window: what each capture adds and where, the questions and their
// flags, the status request on the simulated controller, the reversal, and loading and saving.
#include "ExitTrap.h"
#include "FakeLinkClock.h"
#include "LinkOnSimulator.h"
#include "TestFiles.h"
#include "hostprog/CaptureHost.h"
#include "hostprog/CaptureList.h"
#include "hostprog/HostCommandFile.h"
#include "link/ProcessExit.h"
#include "link/Protocol.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace vorix {
namespace {

using test::hexBytes;

// The stage as the capture list sees it: the simulated controller's position and status, and the
// velocity settings and path files a test sets.
class FakeCaptureHost final : public CaptureHost {
public:
    explicit FakeCaptureHost(test::LinkOnSimulator& sim) : sim_(sim) {}
    UmPosition readPositionUm() override
    {
        ++positionReads;
        return positionToUm(sim_.commands.ReadPosition());
    }
    uint16_t velocity() const override { return velocity_; }
    int resolution() const override { return resolution_; }
    bool isBusy() const override { return busy; }
    ControllerCommands& commands() override { return sim_.commands; }
    void assignPathFile(const QString& file) override { pathFile = file; }

    uint16_t velocity_ = 1000;
    int resolution_ = kResolutionHigh;
    bool moveUnderWay() const override { return moving; }

    bool busy = false;
    bool moving = false;
    int positionReads = 0;
    QString pathFile;

private:
    test::LinkOnSimulator& sim_;
};

class CaptureListTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(sim.open());
        sim.device.setPosition({2500, -875, 10000});  // 100, -35 and 400 um
    }
    QStringList shown() const { return sim.prompter.texts(); }
    QString path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
    QByteArray fileBytes(const QString& file) const { return test::readFile(file); }
    void answer(std::initializer_list<PromptAnswer> answers)
    {
        for (PromptAnswer a : answers)
            sim.prompter.answer(a);
    }
    // A list with these items, as if loaded from a file; the load's flags are left as a load sets them.
    void fill(const QStringList& items)
    {
        QString file = path("fill.dat");
        ASSERT_TRUE(saveHostLineTexts(file, items));
        sim.prompter.fileName(file);
        list.loadFile();
        sim.prompter.clear();
    }

    QTemporaryDir dir;
    test::LinkOnSimulator sim;
    FakeCaptureHost host{sim};
    CaptureList list{host, sim.prompter};
};

TEST(ReversedPath, keepsEverySpeedLineInFrontOfTheMovesItGoverned)
{
    EXPECT_EQ(reversedPath({"High, 9", "m1", "m2", "Low, 5", "m3", "m4"}),
              (QStringList{"Low, 5", "m4", "m3", "High, 9", "m2", "m1"}));
    EXPECT_EQ(reversedPath({"m1", "Pause ", "m2", "m3"}), (QStringList{"m3", "m2", "Pause ", "m1"}));
    EXPECT_EQ(reversedPath({"m1", "High, 9", "m2"}), (QStringList{"High, 9", "m2", "m1"}));
    EXPECT_EQ(reversedPath({"m1", "m2", "High, 9"}), (QStringList{"High, 9", "m2", "m1"}));
    EXPECT_EQ(reversedPath({"High, 9", "Low, 5"}), (QStringList{"Low, 5", "High, 9"}));
    EXPECT_EQ(reversedPath({}), QStringList{});
}

TEST_F(CaptureListTest, reversePathAsksAndLeavesTheFlagsAlone)
{
    fill({"High, 1000", "Move, 1, 1, 1", "Move, 2, 2, 2"});
    list.reversePath();  // answered No
    EXPECT_EQ(list.items().first(), "High, 1000");
    EXPECT_EQ(shown(), QStringList{kAskReverse});
    answer({PromptAnswer::Yes});
    list.reversePath();
    EXPECT_EQ(list.items(), (QStringList{"High, 1000", "Move, 2, 2, 2", "Move, 1, 1, 1"}));
    EXPECT_FALSE(list.saved());
    EXPECT_EQ(list.countText(), "3");
}

TEST_F(CaptureListTest, reversePathKeepsThePauseAndSpeedLineFlagsWhereverItemsMove)
{
    // The flags describe the captures made, not the items' order: a reversal that moves a pause to the
    // end or away from it leaves both as they were.
    {
        SCOPED_TRACE("pause captured last, speed line checked");
        list.captureSpeed();
        list.capturePosition();  // the list opens with a speed line: the check is done
        list.capturePause();
        ASSERT_TRUE(list.lastIsPause());
        ASSERT_FALSE(list.checkSpeedLine());
        answer({PromptAnswer::Yes});
        list.reversePath();
        EXPECT_EQ(list.items(), (QStringList{"High, 1000", "Pause ", "Move, 100, -35, 400"}));
        EXPECT_TRUE(list.lastIsPause());
        EXPECT_FALSE(list.checkSpeedLine());
        list.capturePause();  // still refused: the last capture was a pause
        EXPECT_EQ(list.count(), 3);
    }
    {
        SCOPED_TRACE("loaded list with a pause first");
        CaptureList loaded{host, sim.prompter};
        const QString file = path("pause-first.dat");
        ASSERT_TRUE(saveHostLineTexts(file, {"Pause ", "Move, 1, 1, 1"}));
        sim.prompter.fileName(file);
        loaded.loadFile();
        ASSERT_FALSE(loaded.lastIsPause());
        ASSERT_TRUE(loaded.checkSpeedLine());
        answer({PromptAnswer::Yes});
        loaded.reversePath();
        EXPECT_EQ(loaded.items(), (QStringList{"Move, 1, 1, 1", "Pause "}));
        EXPECT_FALSE(loaded.lastIsPause());
        EXPECT_TRUE(loaded.checkSpeedLine());
    }
}

TEST_F(CaptureListTest, firstPositionAsksForTheLeadingSpeedLineAndYesPutsItFirst)
{
    answer({PromptAnswer::Yes});
    list.capturePosition();
    EXPECT_EQ(list.items(), (QStringList{"High, 1000", "Move, 100, -35, 400"}));
    ASSERT_EQ(sim.prompter.shown().size(), 1);
    EXPECT_EQ(sim.prompter.shown()[0].text, kAskLeadingSpeed);
    EXPECT_EQ(sim.prompter.shown()[0].caption, "Warning");
    EXPECT_EQ(sim.prompter.shown()[0].buttons, PromptButtons::YesNo);
    EXPECT_EQ(list.countText(), "2");
    list.capturePosition();  // the list now opens with a speed line: no question
    EXPECT_EQ(shown().size(), 1);
    EXPECT_FALSE(list.checkSpeedLine());
    EXPECT_TRUE(sim.prompter.unexpected().isEmpty());
}

TEST_F(CaptureListTest, leadingSpeedQuestionAnsweredNoComesBackOnlyWhenTheListEmpties)
{
    list.capturePosition();  // No
    list.capturePosition();
    EXPECT_EQ(list.items(), (QStringList{"Move, 100, -35, 400", "Move, 100, -35, 400"}));
    EXPECT_EQ(shown(), QStringList{kAskLeadingSpeed});

    list.deleteItem();
    list.deleteItem();
    EXPECT_EQ(list.countText(), "");
    EXPECT_TRUE(list.saved());
    list.capturePosition();  // asked again after the list was emptied
    EXPECT_EQ(shown().count(kAskLeadingSpeed), 2);

    answer({PromptAnswer::Yes});
    list.clearList();
    EXPECT_TRUE(list.items().isEmpty());
    list.capturePosition();  // and after Clear List
    EXPECT_EQ(shown().count(kAskLeadingSpeed), 3);
}

TEST_F(CaptureListTest, aVelocityChangeIsAskedAboutOnceAtTheNextPosition)
{
    list.captureSpeed();
    list.capturePosition();
    EXPECT_TRUE(shown().isEmpty());
    host.velocity_ = 250;
    host.resolution_ = kResolutionLow;
    answer({PromptAnswer::Yes});
    list.capturePosition();
    list.capturePosition();
    EXPECT_EQ(shown(), QStringList{kAskUseNewSettings});
    EXPECT_EQ(sim.prompter.shown()[0].caption, kCaptureCaption);
    EXPECT_EQ(list.items(), (QStringList{"High, 1000", "Move, 100, -35, 400", "Low, 250",
                                         "Move, 100, -35, 400", "Move, 100, -35, 400"}));
    host.resolution_ = kResolutionHigh;
    list.capturePosition();  // No: only the move
    EXPECT_EQ(shown().count(kAskUseNewSettings), 2);
    EXPECT_EQ(list.items().last(), "Move, 100, -35, 400");
    EXPECT_EQ(list.count(), 6);
}

TEST_F(CaptureListTest, twoPauseClicksAddOneLineAndAPauseLeftLastBlocksTheNext)
{
    list.capturePause();
    list.capturePause();
    EXPECT_EQ(list.items(), QStringList{"Pause "});
    list.captureSpeed();
    list.capturePause();
    list.captureSpeed();
    EXPECT_EQ(list.count(), 4);
    list.deleteItem();  // the pause is last again
    list.capturePause();
    EXPECT_EQ(list.items(), (QStringList{"Pause ", "High, 1000", "Pause "}));
}

TEST_F(CaptureListTest, capturesGoInFrontOfTheSelectedItemInClickOrder)
{
    fill({"a", "b"});
    list.select(1);
    answer({PromptAnswer::No});  // the leading speed question
    list.capturePosition();
    list.captureSpeed();
    list.capturePause();
    list.captureStatus();
    ASSERT_EQ(list.count(), 6);
    EXPECT_EQ(list.items()[0], "a");
    EXPECT_EQ(list.items()[1], "Move, 100, -35, 400");
    EXPECT_EQ(list.items()[2], "High, 1000");
    EXPECT_EQ(list.items()[3], "Pause ");
    EXPECT_TRUE(list.items()[4].startsWith("Status, "));
    EXPECT_EQ(list.items()[5], "b");
    EXPECT_EQ(list.selection(), 5);  // b stays selected

    list.deleteItem();  // the selected item goes
    EXPECT_EQ(list.items().last().left(7), "Status,");
    EXPECT_EQ(list.selection(), -1);
    list.deleteItem();  // then the last one
    EXPECT_EQ(list.items().last(), "Pause ");
    EXPECT_TRUE(list.lastIsPause());
}

TEST_F(CaptureListTest, statusLineHoldsTheNineteenValuesAndARepeatIsAskedAbout)
{
    sim.device.clearReceived();
    list.captureStatus();
    EXPECT_EQ(sim.received(), hexBytes("73 0D"));
    ASSERT_EQ(list.count(), 1);
    const QString line = list.items().first();
    ASSERT_TRUE(line.startsWith("Status, "));
    const QStringList values = line.mid(8).split(',');
    ASSERT_EQ(values.size(), 19);
    EXPECT_EQ(values[5], "100");  // X in um
    EXPECT_EQ(values[6], "-35");  // Y
    EXPECT_EQ(values[7], "400");  // Z
    EXPECT_EQ(line.size(), line.trimmed().size());

    list.captureStatus();  // the same status: asked, No adds nothing
    EXPECT_EQ(shown(), QStringList{kAskAnotherStatus});
    EXPECT_EQ(list.count(), 1);
    answer({PromptAnswer::Yes});
    list.captureStatus();
    EXPECT_EQ(list.count(), 2);
    sim.device.setPosition({0, 0, 0});
    list.captureStatus();  // a changed status is added without a question
    EXPECT_EQ(list.count(), 3);
    EXPECT_EQ(shown().size(), 2);
}

TEST_F(CaptureListTest, aShortOrMissingStatusReplyAddsNothingAndLeavesNoStaleBytes)
{
    sim.link.setClock(std::make_unique<test::FakeLinkClock>());
    // Garbled, the reply is whole in length but does not end in CR.
    for (sim::FaultMode mode : {sim::FaultMode::Short, sim::FaultMode::Silent, sim::FaultMode::Garbage}) {
        sim.prompter.clear();
        sim.device.setFault({mode, 0, 5, 's'});
        list.captureStatus();
        EXPECT_TRUE(list.items().isEmpty());
        EXPECT_EQ(shown(), QStringList{kNoStatusReply});
        sim.device.setFault({});
        sim.device.setPosition({static_cast<int32_t>(mode) * 25, 0, 0});  // a status unlike the last one
        list.captureStatus();  // a whole reply afterwards is read from its first byte
        ASSERT_EQ(list.count(), 1);
        EXPECT_EQ(list.items().first().count(QLatin1Char(',')), 19);
        list.deleteItem();
    }
}

TEST_F(CaptureListTest, positionAndParametersAreRefusedWhileTheStageCountsAsBusy)
{
    // During a move nothing may open a message (it would stand between the user and Stop); with only
    // a busy flag left set by a run's last Pause, the user is told how to clear it.
    struct Case {
        const char* name;
        bool moveUnderWay;
        QStringList messages;
    };
    for (const Case& c : {Case{"move under way", true, {}},
                          Case{"flag left set", false, {kPressStopFirst, kPressStopFirst}}}) {
        SCOPED_TRACE(c.name);
        sim.prompter.clear();
        host.busy = true;
        host.moving = c.moveUnderWay;
        sim.device.clearReceived();
        list.capturePosition();
        list.captureStatus();
        EXPECT_EQ(shown(), c.messages);
        EXPECT_TRUE(sim.received().isEmpty());
        EXPECT_TRUE(list.items().isEmpty());
    }
    list.captureSpeed();  // needs no exchange
    EXPECT_EQ(list.count(), 1);
}

TEST_F(CaptureListTest, deleteItemOnAnEmptyListOnlyDropsTheAppendQuestion)
{
    fill({"Move, 1, 1, 1"});
    list.deleteItem();
    ASSERT_TRUE(list.items().isEmpty());
    EXPECT_TRUE(list.askAppend());
    list.deleteItem();  // nothing left to delete
    EXPECT_TRUE(list.items().isEmpty());
    EXPECT_FALSE(list.askAppend());
    EXPECT_EQ(list.countText(), QString());
    EXPECT_TRUE(list.saved());
    EXPECT_TRUE(list.checkSpeedLine());
    EXPECT_EQ(list.selection(), -1);
    EXPECT_TRUE(shown().isEmpty());
}

TEST_F(CaptureListTest, savedListLoadsBackAsTheSameItemsAndBecomesThePathFile)
{
    const QStringList items{"High, 1000", "Move, 120, -35, 400", "Pause ", "Status, 1,0,0,0",
                            "Move, 0, 0, 0"};
    fill(items);
    host.pathFile.clear();
    const QString file = path("saved.dat");
    sim.prompter.fileName(file);
    list.saveFile();
    EXPECT_TRUE(list.saved());
    EXPECT_EQ(host.pathFile, file);
    EXPECT_EQ(fileBytes(file), items.join("\r\n").toLatin1() + "\r\n");
    EXPECT_TRUE(list.mayClose());

    answer({PromptAnswer::Yes});
    list.clearList();
    host.pathFile.clear();
    answer({PromptAnswer::Yes});  // append?
    sim.prompter.fileName(file);
    list.loadFile();
    EXPECT_EQ(list.items(), items);
    EXPECT_EQ(host.pathFile, file);
    EXPECT_FALSE(list.saved());
}

TEST_F(CaptureListTest, emptyListSavedAfterAnsweringNoWritesZeroBytes)
{
    const QString file = path("empty.dat");
    sim.prompter.fileName(file);
    list.saveFile();  // the speed-line question, answered No
    EXPECT_EQ(shown(), (QStringList{kAskLeadingSpeed, "save file prompt"}));
    ASSERT_TRUE(QFile::exists(file));
    EXPECT_EQ(fileBytes(file), QByteArray());
    EXPECT_EQ(host.pathFile, file);
}

TEST_F(CaptureListTest, speedLineQuestionAnsweredYesSavesNothing)
{
    fill({"Move, 1, 2, 3"});
    answer({PromptAnswer::Yes});
    list.saveFile();
    EXPECT_EQ(shown(), QStringList{kAskLeadingSpeed});
    EXPECT_FALSE(list.saved());
}

// Only a list that reached its file counts as saved: a cancelled or failed save leaves it unsaved, so
// closing still asks.
TEST_F(CaptureListTest, cancelledOrFailedSaveLeavesTheListUnsavedAndThePathAlone)
{
    fill({"High, 1000", "Move, 1, 2, 3"});
    host.pathFile = "before.dat";
    for (const QString& name : {QString(), path("no/such/folder/x.dat")}) {
        sim.prompter.clear();
        sim.prompter.fileName(name);
        list.saveFile();
        EXPECT_EQ(shown(), (QStringList{"save file prompt", kCannotWriteFile}));
        EXPECT_EQ(sim.prompter.shown()[1].caption, "Warning");
        EXPECT_FALSE(list.saved());
        EXPECT_EQ(host.pathFile, "before.dat");
    }
    sim.prompter.clear();
    EXPECT_FALSE(list.mayClose());
    EXPECT_EQ(shown(), QStringList{kAskQuitUnsaved});
    answer({PromptAnswer::Yes});
    EXPECT_TRUE(list.mayClose());
}

TEST_F(CaptureListTest, loadAsksToAppendOnceTheListWasTouchedAndNoLoadsNothing)
{
    const QString file = path("two.dat");
    ASSERT_TRUE(saveHostLineTexts(file, {"Move, 1, 1, 1", "Move, 2, 2, 2"}));
    sim.prompter.fileName(file);
    list.loadFile();  // the first load appends without asking
    EXPECT_EQ(list.count(), 2);
    EXPECT_TRUE(shown() == QStringList{"open file prompt"});
    host.pathFile.clear();
    sim.prompter.fileName(file);
    list.loadFile();  // No
    EXPECT_EQ(list.count(), 2);
    EXPECT_EQ(shown().last(), kAskAppend);
    EXPECT_EQ(sim.prompter.shown().last().caption, "Append");
    EXPECT_EQ(sim.prompter.shown().last().icon, PromptIcon::None);
    EXPECT_TRUE(host.pathFile.isEmpty());

    sim.prompter.clear();
    sim.prompter.fileName(QString());
    list.loadFile();  // cancelled: nothing asked, nothing loaded
    EXPECT_EQ(shown(), QStringList{"open file prompt"});

    sim.prompter.fileName(path("missing.dat"));
    answer({PromptAnswer::Yes});
    list.loadFile();
    EXPECT_EQ(shown().last(), QString::fromLatin1(kCannotLoadFile));
    EXPECT_EQ(list.count(), 2);
    EXPECT_TRUE(host.pathFile.isEmpty());
}

TEST_F(CaptureListTest, programEndingAtOnceWritesAnUnsavedListBesideTheSettings)
{
    // The program must end at once (a link failure the user cannot repair): an unsaved list is written
    // to a rescue file in the working directory, numbered when one is there already, and named to the
    // user; a saved list leaves nothing.
    const QString previousDir = QDir::currentPath();
    QDir::setCurrent(dir.path());
    test::ExitTrap trap;
    const QString source = path("source.dat");
    ASSERT_TRUE(saveHostLineTexts(source, {"Low, 1000", "Move, 1, 2, 3"}));
    for (const char* rescueFile : {"Vorix-unsaved-capture.dat", "Vorix-unsaved-capture-2.dat", ""}) {
        const bool saved = *rescueFile == '\0';
        CaptureList unsaved(host, sim.prompter);
        sim.prompter.fileName(source);
        unsaved.loadFile();
        unsaved.capturePause();
        if (saved) {
            sim.prompter.fileName(path("kept.dat"));
            unsaved.saveFile();
        }
        sim.prompter.clear();
        EXPECT_THROW(exitProcess(-1), test::ProcessExitRequested);
        if (saved) {
            EXPECT_TRUE(shown().isEmpty());
            EXPECT_FALSE(QFile::exists(path("Vorix-unsaved-capture-3.dat")));
            continue;
        }
        EXPECT_EQ(fileBytes(path(rescueFile)), QByteArray("Low, 1000\r\nMove, 1, 2, 3\r\nPause \r\n"));
        EXPECT_EQ(
            shown(),
            QStringList{QString::fromLatin1(kRescuedList).arg(QDir::toNativeSeparators(path(rescueFile)))});
    }
    QDir::setCurrent(previousDir);
}

TEST_F(CaptureListTest, closingAsksOnlyForAnUnsavedList)
{
    EXPECT_TRUE(list.mayClose());
    list.capturePause();
    EXPECT_FALSE(list.mayClose());
    answer({PromptAnswer::Yes});
    EXPECT_TRUE(list.mayClose());
    EXPECT_EQ(shown(), (QStringList{kAskQuitUnsaved, kAskQuitUnsaved}));
    EXPECT_EQ(sim.prompter.shown()[0].caption, kCaptureCaption);
    list.deleteItem();  // emptied: nothing to lose
    EXPECT_TRUE(list.mayClose());
    EXPECT_EQ(shown().size(), 2);
}

TEST_F(CaptureListTest, clearListAsksAndNothingHappensOnAnEmptyList)
{
    list.clearList();
    EXPECT_TRUE(shown().isEmpty());
    list.captureSpeed();
    list.clearList();  // No
    EXPECT_EQ(list.count(), 1);
    EXPECT_EQ(sim.prompter.shown()[0].caption, "Clear List");
    answer({PromptAnswer::Yes});
    list.clearList();
    EXPECT_EQ(list.count(), 0);
    EXPECT_EQ(list.countText(), "");
    EXPECT_FALSE(list.askAppend());
}

}  // namespace
}  // namespace vorix
