// A file that records every byte to and from the controller, with a timestamp and direction.
// Off unless the user asks for it (--trace FILE).
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

namespace vorix {

class ByteTrace {
public:
    enum class Direction { Sent, Received, Discarded };

    bool open(const QString& path);  // false when the file cannot be written
    bool isOpen() const { return file_.isOpen(); }
    void bytes(Direction direction, const QByteArray& data);
    void note(const QString& text);

private:
    void line(char mark, const QString& body);
    QFile file_;
};

}  // namespace vorix
