/*
 * Lets the main window take dropped files by installing itself as the window's event filter. Drag
 * enter and move events are accepted only when `droppedFile` finds a local file in the data. A
 * drop opens that file through the document only after the drop has returned.
 */
#include "DocumentDropTarget.h"

#include "CVorixDoc.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

namespace vorix {

// Parenting to the window ties the filter's lifetime to it.
DocumentDropTarget::DocumentDropTarget(QWidget& window, CVorixDoc& document)
    : QObject(&window), window_(window), document_(document)
{
    window_.setAcceptDrops(true);
    window_.installEventFilter(this);
}

QString DocumentDropTarget::droppedFile(const QMimeData* data)
{
    if (!data || !data->hasUrls())
        return {};
    for (const QUrl& url : data->urls())
        if (url.isLocalFile())
            return url.toLocalFile();
    return {};
}

bool DocumentDropTarget::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != &window_)
        return false;
    switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            auto* drag = static_cast<QDragMoveEvent*>(event);
            // Ignoring the drag refuses data that holds no local file.
            if (droppedFile(drag->mimeData()).isEmpty())
                drag->ignore();
            else
                drag->acceptProposedAction();
            // Returning true keeps these events from reaching the window's own handlers.
            return true;
        }
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(event);
            const QString file = droppedFile(drop->mimeData());
            if (file.isEmpty()) {
                drop->ignore();
                return true;
            }
            drop->acceptProposedAction();
            // Opened after the drop has finished, so that a message about the file does not hold up the
            // program the file came from.
            QMetaObject::invokeMethod(
                this, [this, file] { document_.OpenDocumentFile(file, &window_); }, Qt::QueuedConnection);
            return true;
        }
        default:
            // Every other event goes on to the window unchanged.
            return false;
    }
}

}  // namespace vorix
