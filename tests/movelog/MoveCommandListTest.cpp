// A span of the log saved as a command list: the completed moves' targets, in order, as Move lines the
// command lists' own reader takes back.
#include "OwnFolders.h"
#include "TestFiles.h"
#include "hostprog/HostCommandFile.h"
#include "movelog/MoveCommandList.h"

#include <gtest/gtest.h>

#include <climits>

using namespace vorix;

namespace {

// The helper builds a button record stamped with the current time, with the target and the reached
// position both set to the given target. Only outcome, command and target then differ between
// rows.
MoveRecord move(const char* outcome, std::optional<UmPosition> target,
                const char* command = move_command::kMove)
{
    MoveRecord r;
    r.time = QDateTime::currentDateTimeUtc();
    r.sourceKind = move_source::kButton;
    r.command = command;
    r.outcome = outcome;
    r.targetUm = target;
    r.positionUm = target;
    return r;
}

class MovesAsCommandList : public vorix::test::OwnFolders {};

}  // namespace

TEST_F(MovesAsCommandList, onlyTheCompletedMovesTargetsBecomeMoveLines)
{
    // Only completed rows that carry a target become lines. Stopped, refused and line-lost moves
    // drop out, as does the completed halt with no target, while completed step and run-line
    // commands still count, and a repeated target gives a repeated line.
    const QList<MoveRecord> records = {
        move(move_outcome::kCompleted, UmPosition{10, -20, 30}),
        move(move_outcome::kStopped, UmPosition{99, 99, 99}),
        move(move_outcome::kRefused, UmPosition{20000, 0, 0}),
        move(move_outcome::kLineLost, UmPosition{98, 98, 98}),
        move(move_outcome::kCompleted, std::nullopt, move_command::kHalt),
        move(move_outcome::kCompleted, UmPosition{0, 0, -12700}, move_command::kStep),
        move(move_outcome::kCompleted, UmPosition{10, -20, 30}, move_command::kRunLine),
    };
    // Each line is "Move, x, y, z" in micrometres, ended by CRLF.
    EXPECT_EQ(commandListText(records),
              QByteArray("Move, 10, -20, 30\r\nMove, 0, 0, -12700\r\nMove, 10, -20, 30\r\n"));

    const QString file = path("again.dat");
    ASSERT_TRUE(saveMovesAsCommandList(file, records));
    HostCommandReader reader;
    ASSERT_TRUE(reader.open(file));
    QList<UmPosition> targets;
    // The command lists' own reader must yield only Move lines, whose microsteps convert back to
    // the same targets in the same order.
    while (!reader.atEnd()) {
        const HostLine line = reader.next();
        ASSERT_EQ(line.kind, HostLineKind::Move);
        targets.append(positionToUm(line.microsteps));
    }
    EXPECT_EQ(targets, (QList<UmPosition>{{10, -20, 30}, {0, 0, -12700}, {10, -20, 30}}));
    QStringList items;
    ASSERT_TRUE(loadHostLineTexts(file, &items));
    EXPECT_EQ(items, commandListLines(records));
}

TEST_F(MovesAsCommandList, aSpanWithNoCompletedMoveIsAnEmptyList)
{
    // A span with no completed move gives no bytes at all, not even a line ending, and an empty
    // span gives the same.
    EXPECT_EQ(commandListText({move(move_outcome::kStopped, UmPosition{1, 1, 1})}), QByteArray());
    EXPECT_EQ(commandListText({}), QByteArray());
}
