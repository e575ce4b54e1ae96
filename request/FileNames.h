// The files a request names: which names the window may open as the script meant them, and how much of
// a stream vorix-run copies for a request at most.
#pragma once

#include <QString>
#include <QtGlobal>

class QFileDevice;
class QIODevice;

namespace vorix::cli {

// The most vorix-run copies of a stream (standard input, a pipe, a device) for a run or a download:
// far more than any command list or program (a list of a million Move lines is about 30 MiB), and a
// bound on a device that never ends (/dev/zero).
constexpr qint64 kLargestCopiedStream = qint64{64} << 20;

// Copies what `from` holds into `to`, chunk by chunk, up to kLargestCopiedStream.
enum class StreamCopy { Copied, TooLong, ReadFailed, WriteFailed };
StreamCopy copyStream(QFileDevice& from, QIODevice& to);

// Whether `path` names the same regular file in every process, so that the window may open it by its
// name: not under /dev or /proc (standard input, a descriptor, a process's own files), neither as it
// is written nor through its links, and a regular file or nothing yet (a file an upload makes). With
// it, *canonical (when given) is its absolute path with every link resolved (for a file not there yet:
// its folder's, with its name).
bool namesSharedRegularFile(const QString& path, QString* canonical = nullptr);

}  // namespace vorix::cli
