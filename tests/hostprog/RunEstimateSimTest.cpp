// The time left that a run shows at its start, against the time the simulated controller's moves take
// for the same list. The controller model runs on a clock of its own, at a speed factor, so nothing here
// waits or depends on the machine's speed: a move's time on the model, times the speed factor, is its
// time on a real controller, and each line adds the host's settling pause as the run makes it.
#include "hostprog/RunProgress.h"
#include "link/ControllerCommands.h"
#include "link/Protocol.h"
#include "sim/ControllerModel.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>
#include <QTemporaryDir>

#include <chrono>
#include <cmath>

namespace vorix {
namespace {

using sim::ControllerModel;

void feed(ControllerModel& model, const QByteArray& bytes, ControllerModel::TimePoint at)
{
    model.receive(std::span(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size())), at);
}

// The run's time on the model: each Move until its completion byte, scaled back to real time, and
// the settling pause after every Move, speed line and continue command.
double modelRunMs(const QString& file, double speedFactor, uint16_t startWord)
{
    ControllerModel model(speedFactor);
    ControllerModel::TimePoint now{};
    feed(model, protocol::velocity(startWord), now);
    model.takeReplies();
    HostCommandReader reader;
    if (!reader.open(file) || reader.isEmpty())
        return 0;
    double ms = 0;
    do {
        const HostLine line = reader.next();
        switch (line.kind) {
            case HostLineKind::Move: {
                feed(model, protocol::move(line.microsteps), now);
                const ControllerModel::TimePoint start = now;
                while (model.moving(now))
                    now = *model.nextEvent();
                model.advance(now);
                model.takeReplies();
                ms +=
                    std::chrono::duration<double, std::milli>(now - start).count() * speedFactor + kSettleMs;
                break;
            }
            case HostLineKind::High:
            case HostLineKind::Low:
                feed(model, protocol::velocity(line.velocityWord), now);
                model.takeReplies();
                ms += kSettleMs;
                break;
            case HostLineKind::Pause:
                ms += kSettleMs;
                break;
            case HostLineKind::Other:
                break;
        }
    } while (!reader.atEnd());
    return ms;
}

struct EstimateCase {
    const char* name;
    QByteArray list;
    uint16_t startWord;  // the stored velocity the run starts with
};

const EstimateCase kLists[] = {
    {"one long move", "Move, 5000, 0, 0\r\n", 1000},
    {"a square at its own speed",
     "Low, 2000\r\nMove, 3000, 0, 0\r\nMove, 3000, 3000, 0\r\nMove, 0, 3000, 0\r\n"
     "Move, 0, 0, 0\r\n",
     1000},
    {"speed changes and pauses between moves",
     "High, 500\r\nMove, 0, 0, -800\r\nPause \r\nLow, 100\r\nMove, 200, 200, -800\r\nHigh, 4000\r\n"
     "Move, -12000, 12000, 800\r\n",
     1000},
    {"many short steps, where the settling counts most", QByteArray("Low, 1000\r\n").append([] {
         QByteArray steps;
         for (int i = 1; i <= 200; ++i)
             steps += "Move, " + QByteArray::number(i * 5) + ", 0, 0\r\n";
         return steps;
     }()),
     1000},
    {"high resolution: the bit is not velocity", "Move, 0, 2000, 0\r\n", uint16_t(0x8000 | 400)},
};

void PrintTo(const EstimateCase& c, std::ostream* os)
{
    *os << c.name;
}

class RunEstimateSimTest : public ::testing::TestWithParam<std::tuple<EstimateCase, double>> {};

TEST_P(RunEstimateSimTest, TimeLeftAtTheStartMatchesTheModelsRun)
{
    const auto& [list, speedFactor] = GetParam();
    QTemporaryDir dir;
    const QString file = dir.filePath("list.dat");
    test::writeFile(file, list.list);
    RunEstimate estimate;
    ASSERT_TRUE(estimate.start(file, {}, list.startWord));
    const double estimated = double(estimate.leftAtLine(1));
    const double actual = modelRunMs(file, speedFactor, list.startWord);
    ASSERT_GT(actual, 0);
    // Loose: within 2 % and a millisecond a line (the model's clock rounds each move to its tick).
    EXPECT_NEAR(estimated, actual, actual * 0.02 + 1.0 * list.list.count('\n')) << list.name;
}

INSTANTIATE_TEST_SUITE_P(Lists, RunEstimateSimTest,
                         ::testing::Combine(::testing::ValuesIn(kLists),
                                            ::testing::Values(1.0, 50.0, 1000.0)),
                         [](const auto& info) {
                             std::string name;
                             for (const char* at = std::get<0>(info.param).name; *at; ++at)
                                 name += std::isalnum(static_cast<unsigned char>(*at)) ? *at : '_';
                             return name + "_x" + std::to_string(int(std::get<1>(info.param)));
                         });

}  // namespace
}  // namespace vorix
