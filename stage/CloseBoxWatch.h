#pragma once

#include <QAbstractNativeEventFilter>
#include <QPointer>
#include <cstdint>

class QWidget;
class QWindow;

namespace vorix {

// The close box of a window that a modal window blocks. On X11 the window manager's close request
// for a blocked window never reaches the window as a close event (Qt drops it), so the user's close
// would be lost. This filter sees the request on its way in and closes the window afterwards, through
// its ordinary close, which holds the close until the modal window has gone. Elsewhere it does nothing.
class CloseBoxWatch : public QAbstractNativeEventFilter {
public:
    // Starts watching `window` when the application runs on X11 (the xcb platform).
    explicit CloseBoxWatch(QWidget* window);
    ~CloseBoxWatch() override;

    CloseBoxWatch(const CloseBoxWatch&) = delete;
    CloseBoxWatch& operator=(const CloseBoxWatch&) = delete;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

    // Whether `event`, an xcb event, is the window manager's close request for `window`, given the
    // display's WM_PROTOCOLS and WM_DELETE_WINDOW atoms.
    static bool isCloseRequest(const void* event, std::uint32_t window, std::uint32_t protocolsAtom,
                               std::uint32_t deleteAtom);

    // Whether a modal window keeps input, and with it the close box's request, from `window`.
    static bool isBlockedByModal(const QWindow* window);

private:
    QPointer<QWidget> window_;
    std::uint32_t protocolsAtom_ = 0;
    std::uint32_t deleteAtom_ = 0;
    bool installed_ = false;
};

}  // namespace vorix
