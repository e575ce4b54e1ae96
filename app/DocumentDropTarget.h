// Lets the main window take files dropped on it from the desktop: the first local file of a drop
// opens as the document, as File > Open would open it.
#pragma once

#include <QObject>

class QMimeData;
class QWidget;

namespace vorix {

class CVorixDoc;

class DocumentDropTarget : public QObject {
    Q_OBJECT
public:
    // Watches `window`, which from now on accepts drops; both must outlive this object's use.
    DocumentDropTarget(QWidget& window, CVorixDoc& document);

    // The file a drop of this data would open; empty when it holds no local file.
    static QString droppedFile(const QMimeData* data);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget& window_;
    CVorixDoc& document_;
};

}  // namespace vorix
