// The program slots whose last download did not surely complete: the controller may hold part of the
// program there, with moves the list does not have, and the previous program is gone. Such a slot is
// not run until a download to it completes. Kept in a file in the working directory beside the
// settings file, so a restart of the program (or vorix-run in the same directory) remembers it.
#pragma once

#include <QSet>
#include <QString>

namespace vorix {

inline const char* const kUnfinishedSlotsFile = "VorixSlots.ini";

class UnfinishedSlots {
public:
    static QSet<int> read();
    static bool contains(int slot) { return read().contains(slot); }
    // Marked as a download starts, so even a program that dies on the way leaves the mark.
    static void mark(int slot);
    // Cleared once a download to the slot has completed.
    static void clear(int slot);

    // Why a script's execute of `slot` found nothing to run: its last download did not complete, or it
    // holds no program.
    static QString notRunnable(int slot)
    {
        return contains(slot) ? QStringLiteral(
                                    "the last download to program slot %1 did not complete; download "
                                    "the program to it again before running it")
                                    .arg(slot)
                              : QStringLiteral("program slot %1 holds no program").arg(slot);
    }

private:
    static void write(const QSet<int>& marked);
};

}  // namespace vorix
