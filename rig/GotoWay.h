// Whether a go-to takes the pipette's safe route or goes as one move: decided once, here, for the
// window's Go To and plan clicks, the socket and vorix-run alike.
#pragma once

#include "settings/PipetteSettings.h"

#include <QString>
#include <optional>

namespace vorix {

// What the asker chose: as the pipette file says (its safe routes on or off), or the route or the one
// move whatever it says.
enum class RouteChoice { AsSet, Route, SingleMove };

struct GotoWay {
    enum class Way {
        SingleMove,  // one move to the target
        Route,       // out along the pipette, across, and in again: `pipette` says how
        Unknown,     // the pipette file cannot be read, so whether it asks for routes cannot be told
        NoPipette,   // the route was asked for and there is no pipette to take it with
    };
    Way way = Way::SingleMove;
    std::optional<PipetteSettings> pipette;  // the pipette in force, for Route
    QString problem;                         // what is wrong with the pipette file, when it is damaged
};

// `pipette`: the pipette in force, none when the file is missing or damaged; `problem`: what is wrong
// with a damaged file (empty when it is fine or missing).
GotoWay decideGotoWay(RouteChoice choice, const std::optional<PipetteSettings>& pipette,
                      const QString& problem);

}  // namespace vorix
