// Whether a go-to takes the safe route, for every choice the asker can make against every state the
// pipette file can be in: the one decision the window, the socket and vorix-run share.
#include "rig/GotoWay.h"

#include <gtest/gtest.h>

using namespace vorix;

namespace {

using Way = GotoWay::Way;

struct Case {
    const char* name;
    RouteChoice choice;
    enum { Missing, Damaged, RoutesOff, RoutesOn } file;
    Way way;
};

PipetteSettings pipetteWithRoutes(bool routes)
{
    PipetteSettings pipette;
    pipette.routes = routes;
    return pipette;
}

}  // namespace

TEST(GotoWay, eachChoiceAgainstEachPipetteFile)
{
    const Case cases[] = {
        {"as set, no file: one move", RouteChoice::AsSet, Case::Missing, Way::SingleMove},
        {"as set, damaged: cannot be told", RouteChoice::AsSet, Case::Damaged, Way::Unknown},
        {"as set, routes off: one move", RouteChoice::AsSet, Case::RoutesOff, Way::SingleMove},
        {"as set, routes on: the route", RouteChoice::AsSet, Case::RoutesOn, Way::Route},
        {"route, no file: no pipette", RouteChoice::Route, Case::Missing, Way::NoPipette},
        {"route, damaged: no pipette", RouteChoice::Route, Case::Damaged, Way::NoPipette},
        {"route, routes off: the route all the same", RouteChoice::Route, Case::RoutesOff, Way::Route},
        {"route, routes on: the route", RouteChoice::Route, Case::RoutesOn, Way::Route},
        {"one move, no file", RouteChoice::SingleMove, Case::Missing, Way::SingleMove},
        {"one move, damaged: the file is not needed", RouteChoice::SingleMove, Case::Damaged,
         Way::SingleMove},
        {"one move, routes on", RouteChoice::SingleMove, Case::RoutesOn, Way::SingleMove},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<PipetteSettings> pipette;
        QString problem;
        if (c.file == Case::Damaged)
            problem = QStringLiteral("line 1, \"tilt 200\": out of range");
        if (c.file == Case::RoutesOff || c.file == Case::RoutesOn)
            pipette = pipetteWithRoutes(c.file == Case::RoutesOn);
        const GotoWay way = decideGotoWay(c.choice, pipette, problem);
        EXPECT_EQ(way.way, c.way);
        // The route comes with the pipette it is taken with; a damaged file with what is wrong with it.
        EXPECT_EQ(way.pipette.has_value(), c.way == Way::Route);
        if (c.way == Way::Unknown || (c.way == Way::NoPipette && c.file == Case::Damaged))
            EXPECT_EQ(way.problem, problem);
    }
}
