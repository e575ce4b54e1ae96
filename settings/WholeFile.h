// Writing a small file of the program's own (settings, limits, pipette, marks) so that it is either
// whole or as it was: the text goes beside the file and takes its name only once all of it is written.
#pragma once

#include <QByteArray>
#include <QString>

namespace vorix {

// False, with the old file left as it was, when the file cannot be written or only part of the text got
// out (a full disk).
bool writeWholeFile(const QString& path, const QByteArray& text);

}  // namespace vorix
