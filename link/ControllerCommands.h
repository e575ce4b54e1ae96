// The controller's commands as the program sends them, each with the pause, purge or reply read that
// follows it, and the one place where a link failure is put to the user: the warning that offers to
// choose the communications again, or ends the program.
#pragma once

#include "ControllerLink.h"
#include "Protocol.h"
#include "geometry/Units.h"
#include "settings/LinkSettings.h"
#include "settings/SafeTravel.h"

#include <QObject>
#include <functional>

namespace vorix {

class Prompter;

constexpr int kSettleMs = 100;

class ControllerCommands : public QObject {
    Q_OBJECT
public:
    // Runs the communications choice for a recovery (m_bRecoveryOpen is set around it); its
    // Cancel ends the program.
    using CommChoice = std::function<void()>;

    ControllerCommands(ControllerLink& link, LinkSettings& settings, Prompter& prompter,
                       QObject* parent = nullptr);

    void setCommChoice(CommChoice choice) { commChoice_ = std::move(choice); }
    ControllerLink& link() { return link_; }
    LinkSettings& settings() { return settings_; }

    // Opens the configured port with its line settings; a failure is shown and ends the program.
    void OpenPort();

    // The position request, in microsteps. When the controller stays silent, the reply does not end
    // in CR, or the line is gone, the recovery runs and the request is made again on the reopened
    // port, until a reply comes in or the user ends the program: the position returned is always one
    // the controller sent.
    StagePosition ReadPosition();

    // The move command, after dropping what is waiting: a byte left there would be taken for this
    // move's completion byte (the one of a move that was under way while the line was away, which the
    // controller sent once the port was open again). False after a recovery.
    // Every move passes the safe travel here: a target outside it is refused before anything goes out,
    // and the result is false with moveRefused() true and moveRefusal() saying why until the next move
    // (whoever made the move tells its user).
    // The box is read again from its file first. A target outside it is checked against where the
    // controller says the stage stands, so a stage outside the box may come back into it.
    bool SendMove(const StagePosition& microsteps);
    // The refusal SendMove would give a move to `microsteps`, without sending the move: nothing when it
    // may go. May ask the controller for the position (see SendMove).
    std::optional<QString> MoveRefusal(const StagePosition& microsteps);
    bool moveRefused() const { return moveRefused_; }
    const QString& moveRefusal() const { return moveRefusal_; }
    SafeTravelGuard& safeTravel() { return safeTravel_; }
    const SafeTravelGuard& safeTravel() const { return safeTravel_; }
    bool SendVelocity(uint16_t word);  // 'V', 100 ms, full purge; false after a recovery
    void SendContinue();               // 'e', 100 ms, full purge
    void RefreshControllerDisplay();   // 'n', 100 ms, read up to CR
    // A command whose answer is read: write, 100 ms, read up to CR (refresh, mode commands). False when
    // the write failed (the recovery has run); a failed read is recovered too, but counts as sent.
    bool SendAndReadAnswer(const QByteArray& command);
    void SendInterrupt();                           // 0x03 CR and nothing after (Stop)
    void SendAndSettle(const QByteArray& command);  // write, 100 ms, full purge (reset, set origin)

    // Ok: true. Otherwise the recovery runs and the caller abandons what it was doing: false.
    bool Check(IoStatus status);

    // The warning after a silent controller or a vanished line; Yes reopens, anything else ends. On the
    // reopened port the interrupt goes out first, with its settling pause and a purge.
    void RecoverLink(IoStatus cause = IoStatus::TimedOut);

    // While a download message goes out, a recovery sends no stop on the reopened port: a controller
    // still taking the download is not moving, and would store the stop's bytes in a record.
    class DownloadUnderWay {
    public:
        explicit DownloadUnderWay(ControllerCommands& commands) : commands_(commands)
        {
            ++commands_.downloads_;
        }
        ~DownloadUnderWay() { --commands_.downloads_; }
        DownloadUnderWay(const DownloadUnderWay&) = delete;
        DownloadUnderWay& operator=(const DownloadUnderWay&) = delete;

    private:
        ControllerCommands& commands_;
    };

    // Each recovery (the warning answered Yes and the port opened again, perhaps onto another
    // controller) ends whatever was under way: the controller on the reopened port knows nothing of
    // it, and motion never resumes by itself. An operation takes a mark as it starts and asks
    // recoveredSince(mark) at each of its steps; a wait wakes on recovered() to ask.
    using RecoveryMark = quint64;
    RecoveryMark recoveryMark() const { return recoveries_; }
    bool recoveredSince(RecoveryMark mark) const { return recoveries_ != mark; }
    // What started the latest recovery: the line gone, or a controller that stopped answering.
    IoStatus lastRecoveryCause() const { return lastRecoveryCause_; }
    // The user is being asked what to do about a failed exchange (the warning, then the communications
    // choice): nothing can reach the controller until the port is opened again. A failure met
    // meanwhile (a Stop whose interrupt finds the line gone) is the same fault and asks nothing more;
    // the stop is left to the recovery, whose first bytes on the reopened port are the interrupt.
    bool recovering() const { return recovering_; }

signals:
    void recovered();  // after the port was opened again

private:
    ControllerLink& link_;
    LinkSettings& settings_;
    Prompter& prompter_;
    CommChoice commChoice_;
    RecoveryMark recoveries_ = 0;
    IoStatus lastRecoveryCause_ = IoStatus::Ok;
    bool recovering_ = false;
    int downloads_ = 0;
    SafeTravelGuard safeTravel_;
    bool moveRefused_ = false;
    QString moveRefusal_;
};

// Texts of the link failures.
inline const char* const kCannotOpenPort = "Cannot open serial port. Please check hardware.";
inline const char* const kCannotSetPort = "Cannot set serial port properly. Please check hardware.";
inline const char* const kCannotCommunicate =
    "Cannot communicate with the controller.\r Please make sure controller is turned on!\r Or reset "
    "communication?";
inline const char* const kWarningCaption = "Warning";

}  // namespace vorix
