// The exit statuses of vorix-run: each kind of failure has its own, so a script can tell them apart.
#pragma once

namespace vorix::cli {

enum ExitStatus : int {
    kExitOk = 0,
    kExitFailure = 1,        // anything not listed below (the output cannot be written, the simulated
                             // controller cannot start)
    kExitUsage = 2,          // the command line is wrong
    kExitFile = 3,           // a command-list, program or trace file cannot be read or written
    kExitPort = 4,           // the serial port cannot be opened or takes no line settings
    kExitSilent = 5,         // the controller did not answer within 6 to 7 s, or a move did not end
                             // within its bound (the stage was halted)
    kExitLineGone = 6,       // the serial line vanished (an adapter unplugged, a device closed)
    kExitHalted = 7,         // a run ended at a Pause line that was not continued
    kExitEmptySlot = 8,      // the program slot to execute or upload holds no program
    kExitCheckFound = 9,     // check found lines that would not do what they seem to
    kExitSafeTravel = 10,    // a move's target was outside the safe travel (or its file cannot be read):
                             // nothing was sent for it, and a run ended before that line; a stored
                             // program that would leave it, or whose steps cannot be read, was not started
    kExitBusy = 11,          // the stage window that holds the port is busy (a move, a run or a dialog
                             // under way there, or another script connected): nothing was done
    kExitInterrupted = 130,  // Ctrl+C, SIGTERM or SIGHUP: the stage was halted
};

}  // namespace vorix::cli
