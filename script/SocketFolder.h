// Where the stage window listens for scripts: one socket per serial port name, in a folder that only
// the user can enter. The folder is $XDG_RUNTIME_DIR/vorix; when XDG_RUNTIME_DIR is not set (or is not
// an absolute path), it is vorix-UID in the temporary folder ($TMPDIR or /tmp). A folder that is not
// the user's own, or that others may enter, is never used: scripts are then off.
#pragma once

#include <QString>

namespace vorix::script {

struct SocketFolder {
    QString path;     // empty when there is none to use
    QString problem;  // why, when path is empty
};

// The folder, made (mode 0700) when `create` is set and it is missing. A folder of the user's own
// with a wider mode is narrowed to 0700 when `create` is set, refused otherwise.
SocketFolder socketFolder(bool create);

// The socket of the window that holds `portName` ("COM1"), in `folder`.
QString socketPath(const QString& folder, const QString& portName);

}  // namespace vorix::script
