#include "GotoWay.h"

namespace vorix {

GotoWay decideGotoWay(RouteChoice choice, const std::optional<PipetteSettings>& pipette,
                      const QString& problem)
{
    using Way = GotoWay::Way;
    if (choice == RouteChoice::SingleMove)
        return {Way::SingleMove, std::nullopt, {}};
    // A file that cannot be read may have asked for routes: nobody can tell, so nothing moves unless the
    // asker chose.
    if (!pipette && !problem.isEmpty() && choice == RouteChoice::AsSet)
        return {Way::Unknown, std::nullopt, problem};
    if (!pipette)
        return choice == RouteChoice::Route ? GotoWay{Way::NoPipette, std::nullopt, problem}
                                            : GotoWay{Way::SingleMove, std::nullopt, {}};
    if (choice == RouteChoice::Route || pipette->routes)
        return {Way::Route, pipette, {}};
    return {Way::SingleMove, std::nullopt, {}};
}

}  // namespace vorix
