#include "CloseBoxWatch.h"

#include <xcb/xcb.h>
#include <QGuiApplication>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <cstdlib>
#include <cstring>

namespace vorix {

namespace {

std::uint32_t internAtom(xcb_connection_t* connection, const char* name)
{
    const xcb_intern_atom_cookie_t cookie =
        xcb_intern_atom(connection, 1, static_cast<std::uint16_t>(std::strlen(name)), name);
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    if (!reply)
        return 0;
    const std::uint32_t atom = reply->atom;
    std::free(reply);
    return atom;
}

}  // namespace

CloseBoxWatch::CloseBoxWatch(QWidget* window) : window_(window)
{
    auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection())
        return;
    protocolsAtom_ = internAtom(x11->connection(), "WM_PROTOCOLS");
    deleteAtom_ = internAtom(x11->connection(), "WM_DELETE_WINDOW");
    if (!protocolsAtom_ || !deleteAtom_)
        return;
    qApp->installNativeEventFilter(this);
    installed_ = true;
}

CloseBoxWatch::~CloseBoxWatch()
{
    if (installed_ && qApp)
        qApp->removeNativeEventFilter(this);
}

bool CloseBoxWatch::isCloseRequest(const void* event, std::uint32_t window, std::uint32_t protocolsAtom,
                                   std::uint32_t deleteAtom)
{
    const auto* generic = static_cast<const xcb_generic_event_t*>(event);
    if ((generic->response_type & 0x7f) != XCB_CLIENT_MESSAGE)
        return false;
    const auto* message = static_cast<const xcb_client_message_event_t*>(event);
    return message->format == 32 && message->window == window && message->type == protocolsAtom &&
           message->data.data32[0] == deleteAtom;
}

bool CloseBoxWatch::isBlockedByModal(const QWindow* window)
{
    // As Qt decides it: a shown application-modal window blocks every window but its own ancestors;
    // a window-modal one blocks the windows it stands on.
    if (!window)
        return false;
    const QWindowList windows = QGuiApplication::topLevelWindows();
    for (const QWindow* modal : windows) {
        if (modal == window || !modal->isVisible() || !modal->isModal())
            continue;
        if (modal->isAncestorOf(window, QWindow::IncludeTransients))
            continue;
        if (modal->modality() == Qt::ApplicationModal ||
            window->isAncestorOf(modal, QWindow::IncludeTransients))
            return true;
    }
    return false;
}

bool CloseBoxWatch::nativeEventFilter(const QByteArray& eventType, void* message, qintptr* /*result*/)
{
    if (eventType != "xcb_generic_event_t" || !window_ || !window_->testAttribute(Qt::WA_WState_Created))
        return false;
    if (!isCloseRequest(message, static_cast<std::uint32_t>(window_->winId()), protocolsAtom_, deleteAtom_))
        return false;
    // Qt passes the request on as usual; it reaches the window only when nothing blocks it. When a
    // modal window does, the window's own close is asked for once the event has been handled, and it
    // is held there until the modal window goes.
    if (isBlockedByModal(window_->windowHandle()))
        QTimer::singleShot(0, window_.data(), [window = window_] {
            if (window)
                window->close();
        });
    return false;
}

}  // namespace vorix
