// The stage as the program knows it: one object per controller, beneath the window, vorix-run and
// the socket alike. It holds what the controller last said about the stage and whether that is still
// believed, the five stored positions, and what is under way, and it makes the move: the command, the
// wait for its end, the settle and the read-back. How the wait is kept (the window's event loop with
// its controls locked, vorix-run's bound and Ctrl+C) is its owner's; what became of the move is
// returned as an outcome, for the owner to tell its user in its own way.
#pragma once

#include "book/PositionBookFile.h"
#include "geometry/Units.h"
#include "link/ControllerCommands.h"
#include "settings/PipetteSettings.h"
#include "settings/SettingsFile.h"

#include <QObject>
#include <QString>
#include <array>
#include <functional>
#include <optional>

namespace vorix {

// The five stored positions, in the order the settings file keeps them.
enum class Preset {
    Home = kPresetHome,
    Position1 = kPreset1,
    Position2 = kPreset2,
    Position3 = kPreset3,
    Previous = kPresetPrevious
};
using Presets = std::array<UmPosition, kPresetCount>;

// What became of a mark: the entry the book took, or why not.
struct MarkOutcome {
    std::optional<BookEntry> entry;
    QString refusal;           // for the user, when nothing was marked
    bool nameRefused = false;  // the name was the fault (taken, reserved, blank); else the file
};

// What became of a move.
struct MoveOutcome {
    enum class Ending {
        Completed,  // the controller reported the move's end
        Stopped,    // Stop, a Halt, Ctrl+C or a bound ended the wait first
        Refused,    // the safe travel refused the target; nothing went out
        CutShort,   // the line was lost before the move's end came; the recovery stopped the controller
        NotSent,    // the command could not go out (the line was set up again first)
    };
    Ending ending = Ending::NotSent;
    QString refusal;  // why the safe travel refused the target, when Refused
    UmPosition atUm;  // where the stage was read to stand afterwards (as before, when Refused)

    bool completed() const { return ending == Ending::Completed; }
    bool refused() const { return ending == Ending::Refused; }
    // The move did not end as the controller's own completion: stopped, cut short or never sent.
    bool stopped() const { return !completed() && !refused(); }
};

class Stage : public QObject {
    Q_OBJECT
public:
    // `bookPath`: the book of positions' file (beside the settings file, in the working folder).
    explicit Stage(ControllerCommands& commands, const QString& bookPath = positionBookFilePath(),
                   QObject* parent = nullptr);

    ControllerCommands& commands() { return commands_; }
    ControllerLink& link() { return commands_.link(); }

    // Where the stage is taken to stand, in microsteps: the last position the controller reported, or
    // the target a step or a click aimed at while its move is under way.
    const StagePosition& position() const { return position_; }
    // The last position the controller reported, in microsteps and in micrometres.
    const StagePosition& lastRead() const { return lastRead_; }
    const UmPosition& lastReadUm() const { return lastReadUm_; }
    // False after Set Origin or Reset, until the position is read again: the numbers are from before.
    bool positionKnown() const { return positionKnown_; }

    // The position request; the reply becomes the position, believed again.
    const StagePosition& readPosition();
    // The position every move worked out from where the stage stands starts from: read first when it
    // is no longer believed.
    const StagePosition& knownPosition();
    // A step or a click names its target as the position before its move goes (the plan draws the
    // marker there on a repaint); a refused move puts the last read position back.
    void aimAt(const StagePosition& targetMicrosteps) { position_ = targetMicrosteps; }
    // A move that was aimed at and then refused before it went: the position is the last read again.
    void dropAim() { position_ = lastRead_; }
    // The controller's coordinates changed under the program (Set Origin or Reset): the position is no
    // longer believed and a line along the pipette starts again. With the shift of a Set Origin (the old
    // coordinates of the new origin, in microsteps) the stored positions move with the origin, so each
    // still names the same place on the stage.
    void coordinatesMoved(const std::optional<StagePosition>& originShiftMicrosteps);

    // The stored positions, in micrometres.
    const UmPosition& preset(Preset which) const { return presets_[size_t(which)]; }
    void setPreset(Preset which, const UmPosition& um) { presets_[size_t(which)] = um; }
    const Presets& presets() const { return presets_; }
    void setPresets(const Presets& um) { presets_ = um; }

    // The book of named positions, in its file beside the settings file: read by loadBook (a damaged
    // file is kept aside and the book starts empty), and moved with the origin as the stored positions.
    KeptPositionBook& book() { return book_; }
    BookLoadResult loadBook() { return book_.load(); }
    // Reads where the stage stands and keeps it in the book under `name` (blank: the next free
    // "Cell n") with `note`.
    MarkOutcome markHere(const QString& name, const QString& note);
    // What the last Set Origin could not do to the book (its file could not be written); empty if none.
    const QString& bookShiftProblem() const { return bookShiftProblem_; }

    // What is under way. busy(): a move waits for its end, or a run or a stored program holds the stage
    // (cleared by Stop and Halt; whoever clears it wakes the wait under way).
    bool busy() const { return busy_; }
    void setBusy(bool busy) { busy_ = busy; }
    // A move is on the stack, from its command to the end of its read-back.
    bool moveInProgress() const { return moveInProgress_; }
    // A line of legs along the pipette is running (between its legs too).
    bool planRunning() const { return planRunning_; }
    void setPlanRunning(bool running);
    // Stop came while a line of legs ran: no further leg goes.
    bool planStopRequested() const { return planStopRequested_; }
    // No move, no leg of a line, no run or stored program: the one test of whether the stage is free
    // for the next command. A stopped move that still reads its position back counts as under way.
    bool idle() const { return !busy_ && !moveInProgress_ && !planRunning_; }
    // Whether the last move ended without the controller's completion byte.
    bool lastMoveStopped() const { return lastMoveStopped_; }
    void setLastMoveStopped(bool stopped) { lastMoveStopped_ = stopped; }

    // The line the last step along the pipette drew, while the stage stands at its end.
    const std::optional<PipetteLine>& pipetteLine() const { return pipetteLine_; }
    void setPipetteLine(const std::optional<PipetteLine>& line) { pipetteLine_ = line; }

    // How the owner keeps a move's wait: it sleeps until the completion byte arrives (true) or until
    // keepWaiting() turns false once the wait is woken (Stop, Halt, a bound), or the line is gone.
    using MoveWait = std::function<bool(const std::function<bool()>& keepWaiting)>;
    // Around the command: `beforeSend` once the stage counts as busy (the window locks its controls),
    // `afterWait` once the wait is over, before the read-back.
    struct MoveHooks {
        std::function<void()> beforeSend;
        std::function<void()> afterWait;
    };
    // Moves to `targetMicrosteps`: the safe travel's check, the command, the wait, 100 ms and two
    // position requests. Tells nobody; the outcome says what became of it.
    MoveOutcome move(const StagePosition& targetMicrosteps, const MoveWait& wait,
                     const MoveHooks& hooks = {});
    // Stop: the interrupt goes out at once, the wait under way ends, and a line of legs sends no
    // further leg.
    void stop();
    // Makes a wait under way look again at its condition (its owner's loop is woken).
    void setWake(std::function<void()> wake) { wake_ = std::move(wake); }
    void wake();

signals:
    // The controller reported where the stage stands (microsteps).
    void positionRead(const StagePosition& microsteps);
    // The book of positions changed (a mark, a Set Origin).
    void bookChanged();

private:
    ControllerCommands& commands_;
    StagePosition position_;
    StagePosition lastRead_;
    UmPosition lastReadUm_;
    bool positionKnown_ = true;
    Presets presets_{};
    bool busy_ = false;
    bool moveInProgress_ = false;
    bool planRunning_ = false;
    bool planStopRequested_ = false;
    bool lastMoveStopped_ = false;
    std::optional<PipetteLine> pipetteLine_;
    std::function<void()> wake_;
    KeptPositionBook book_;
    QString bookShiftProblem_;
};

}  // namespace vorix
