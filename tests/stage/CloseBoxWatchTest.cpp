// The close box pressed while a modal window is up: which X11 events are the window manager's close
// request for the stage window, and when a modal window keeps that request from the window (then the
// watch asks for the close itself, and the window holds it until the modal window goes).
#include "stage/CloseBoxWatch.h"

#include <xcb/xcb.h>
#include <QDialog>
#include <QMainWindow>
#include <QtTest>

using namespace vorix;

namespace {

// Made-up ids for the window and the two atoms; the checks only compare them.
constexpr std::uint32_t kWindow = 0x400006;
constexpr std::uint32_t kProtocols = 301;
constexpr std::uint32_t kDelete = 302;
// A protocol value other than the delete one.
constexpr std::uint32_t kTakeFocus = 303;

}  // namespace

class CloseBoxWatchTest : public QObject {
    Q_OBJECT
private slots:
    // Each _data function fills the rows that the test function of the same name then runs once
    // each.
    void closeRequestIsTheDeleteProtocolForThisWindow_data();
    void closeRequestIsTheDeleteProtocolForThisWindow();
    void blockedWhileAModalWindowStandsOnIt_data();
    void blockedWhileAModalWindowStandsOnIt();
};

void CloseBoxWatchTest::closeRequestIsTheDeleteProtocolForThisWindow_data()
{
    QTest::addColumn<int>("responseType");
    QTest::addColumn<int>("format");
    QTest::addColumn<uint>("window");
    QTest::addColumn<uint>("type");
    QTest::addColumn<uint>("protocol");
    QTest::addColumn<bool>("isClose");
    QTest::newRow("the window manager's close request")
        << XCB_CLIENT_MESSAGE << 32 << kWindow << kProtocols << kDelete << true;
    // The high bit of response_type marks an event sent by another client; the request still
    // counts.
    QTest::newRow("the same, sent by another client")
        << (XCB_CLIENT_MESSAGE | 0x80) << 32 << kWindow << kProtocols << kDelete << true;
    QTest::newRow("for another window")
        << XCB_CLIENT_MESSAGE << 32 << kWindow + 1 << kProtocols << kDelete << false;
    QTest::newRow("another protocol (take focus)")
        << XCB_CLIENT_MESSAGE << 32 << kWindow << kProtocols << kTakeFocus << false;
    // The message type is the delete atom rather than the protocols atom.
    QTest::newRow("another message type")
        << XCB_CLIENT_MESSAGE << 32 << kWindow << kDelete << kDelete << false;
    QTest::newRow("bytes, not 32-bit words")
        << XCB_CLIENT_MESSAGE << 8 << kWindow << kProtocols << kDelete << false;
    QTest::newRow("not a client message")
        << XCB_PROPERTY_NOTIFY << 32 << kWindow << kProtocols << kDelete << false;
}

void CloseBoxWatchTest::closeRequestIsTheDeleteProtocolForThisWindow()
{
    QFETCH(int, responseType);
    QFETCH(int, format);
    QFETCH(uint, window);
    QFETCH(uint, type);
    QFETCH(uint, protocol);
    QFETCH(bool, isClose);
    // Zeroed, then only the fields the check reads are filled in.
    xcb_client_message_event_t event{};
    event.response_type = static_cast<std::uint8_t>(responseType);
    event.format = static_cast<std::uint8_t>(format);
    event.window = window;
    event.type = type;
    event.data.data32[0] = protocol;
    QCOMPARE(CloseBoxWatch::isCloseRequest(&event, kWindow, kProtocols, kDelete), isClose);
}

void CloseBoxWatchTest::blockedWhileAModalWindowStandsOnIt_data()
{
    QTest::addColumn<QString>("modal");
    QTest::addColumn<bool>("blocked");
    QTest::newRow("no modal window") << "none" << false;
    QTest::newRow("an application-modal dialog over it") << "application" << true;
    QTest::newRow("a window-modal dialog over it") << "window-modal on it" << true;
    QTest::newRow("a window-modal dialog over another window") << "window-modal on the other" << false;
    QTest::newRow("an application-modal dialog, hidden again") << "hidden" << false;
}

void CloseBoxWatchTest::blockedWhileAModalWindowStandsOnIt()
{
    QFETCH(QString, modal);
    QFETCH(bool, blocked);
    QMainWindow stage;
    QMainWindow other;  // a second top-level window, as the capture window is
    stage.show();
    other.show();
    QVERIFY(QTest::qWaitForWindowExposed(&stage));
    // The parent decides which window a window-modal dialog blocks.
    QDialog dialog(modal == "window-modal on the other" ? &other : &stage);
    dialog.setWindowModality(modal.startsWith("window-modal") ? Qt::WindowModal : Qt::ApplicationModal);
    if (modal != "none")
        dialog.show();
    // Shown, then hidden: a hidden modal dialog no longer blocks.
    if (modal == "hidden")
        dialog.hide();
    // Checked right after show() and hide(), with no pass of the event loop in between.
    QCOMPARE(CloseBoxWatch::isBlockedByModal(stage.windowHandle()), blocked);
    // A modal window never blocks itself.
    if (dialog.isVisible())
        QVERIFY(!CloseBoxWatch::isBlockedByModal(dialog.windowHandle()));
}

// QTEST_MAIN supplies main with the application object that widgets need; the .moc include is
// needed because this Q_OBJECT class is declared in the .cpp.
QTEST_MAIN(CloseBoxWatchTest)
#include "CloseBoxWatchTest.moc"
