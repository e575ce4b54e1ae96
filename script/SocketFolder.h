// Where the stage window listens for scripts: one socket per serial port name, in a folder that only
// the user can enter, found alike from every environment of the user (a desktop session, a terminal, a
// scheduled job without XDG_RUNTIME_DIR). It is the folder "vorix" in the first of:
//   - $XDG_RUNTIME_DIR, when it is set to an absolute path of a folder that is the user's own and that
//     nobody else may enter;
//   - the user's runtime folder /run/user/UID, when it is such a folder;
//   - the folder .local/state under the user's home folder (the home named by the user database).
// A folder that is not the user's own, or that others may enter, is never used: scripts are then off.
// Nothing in the shared temporary folder is used.
#pragma once

#include <QString>
#include <QtGlobal>
#include <optional>

namespace vorix::script {

struct SocketFolder {
    QString path;          // empty when there is none to use
    QString problem;       // why, when path is empty
    bool missing = false;  // with a problem: the folder does not exist yet (no window ever made it)
};

// The folder, made (mode 0700) when `create` is set and it is missing. A folder of the user's own
// with a wider mode is narrowed to 0700 when `create` is set, refused otherwise. Files of other users
// in it are removed when `create` is set; otherwise such a folder is refused.
SocketFolder socketFolder(bool create);

// The socket of the window that holds `portName` ("COM1"), in `folder`. A window on the simulated
// controller listens under a name of its own ("COM1.simulated.socket"), so that a script meant for the
// real stage never reaches it.
QString socketPath(const QString& folder, const QString& portName, bool simulated = false);

// Where a window that drove `portName` and now drives another port (a recovery onto another name, a
// change in Setup > Communications) leaves the new port's name, while it runs: "COM1.moved" beside the
// sockets. A script for the old name finds the window there instead of opening the port itself.
QString movedPointerPath(const QString& folder, const QString& portName, bool simulated = false);

// Whether the other end of the connected local socket `fd` runs as this user (the kernel's word).
bool peerIsUser(qintptr fd);
// For tests: whom peerIsUser takes for this user (nothing: the real user), so that the refusal of
// another user's end can be shown without a second account.
void takeAsUserForTests(std::optional<unsigned> uid);
// Whether the other end of the connected local socket `fd` has closed its end.
bool peerHasHungUp(qintptr fd);
// The program at the other end of the connected local socket `fd`, as "python3, process 1234" (the
// kernel's word on its process, its name from /proc); empty when it cannot be told.
QString peerProgram(qintptr fd);

}  // namespace vorix::script
