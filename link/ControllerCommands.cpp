#include "ControllerCommands.h"

#include "ProcessExit.h"
#include "prompt/Prompter.h"

#include <optional>

namespace vorix {

ControllerCommands::ControllerCommands(ControllerLink& link, LinkSettings& settings, Prompter& prompter,
                                       QObject* parent)
    : QObject(parent), link_(link), settings_(settings), prompter_(prompter)
{
}

void ControllerCommands::OpenPort()
{
    const auto result = link_.open(settings_.m_strPort, settings_.m_strSettings);
    if (result == ControllerLink::OpenResult::Ok)
        return;
    const char* text = result == ControllerLink::OpenResult::CannotOpen ? kCannotOpenPort : kCannotSetPort;
    prompter_.showMessage(nullptr, QString::fromLatin1(text), QString::fromLatin1(kWarningCaption),
                          PromptIcon::Warning, PromptButtons::Ok);
    link_.close();
    exitProcess(-1);
}

StagePosition ControllerCommands::ReadPosition()
{
    for (;;) {
        link_.purgeReceive();
        IoStatus status = link_.WriteBytes(protocol::positionRequest());
        QByteArray reply;
        if (status == IoStatus::Ok)
            status =
                link_.ReadBytes(protocol::kPositionReplySize, &reply, ControllerLink::Deadline::FromRequest);
        // A reply that does not end in CR is not a position: garbled on the line, or slipped against
        // bytes that came late. Moving from it could send the stage anywhere.
        if (status == IoStatus::Ok && protocol::endsReply(reply))
            return *protocol::decodePosition(reply);
        RecoverLink(status == IoStatus::LineGone ? IoStatus::LineGone : IoStatus::TimedOut);
    }
}

std::optional<QString> ControllerCommands::MoveRefusal(const StagePosition& microsteps)
{
    safeTravel_.refresh();
    std::optional<QString> refusal = safeTravel_.refusal(microsteps);
    if (!refusal || safeTravel_.damaged())
        return refusal;
    // The target is outside the box: whether the move brings the stage back depends on where it stands,
    // and only the controller knows that for sure. Asked only here, so moves inside the box cost nothing.
    return safeTravel_.refusal(microsteps, ReadPosition());
}

bool ControllerCommands::SendMove(const StagePosition& microsteps)
{
    moveRefused_ = false;
    moveRefusal_.clear();
    const RecoveryMark mark = recoveryMark();
    const std::optional<QString> refusal = MoveRefusal(microsteps);
    // The position was asked on another port than the one the move would now go to.
    if (recoveredSince(mark))
        return false;
    if (refusal) {
        moveRefused_ = true;
        moveRefusal_ = *refusal;
        return false;
    }
    link_.purgeReceive();
    return Check(link_.WriteBytes(protocol::move(microsteps)));
}

bool ControllerCommands::SendVelocity(uint16_t word)
{
    if (!Check(link_.WriteBytes(protocol::velocity(word))))
        return false;
    link_.pause(kSettleMs);
    link_.purgeAll();
    return true;
}

void ControllerCommands::SendContinue()
{
    SendAndSettle(protocol::continueCommand());
}

void ControllerCommands::SendAndSettle(const QByteArray& command)
{
    if (!Check(link_.WriteBytes(command)))
        return;
    link_.pause(kSettleMs);
    link_.purgeAll();
}

void ControllerCommands::RefreshControllerDisplay()
{
    SendAndReadAnswer(protocol::refreshDisplay());
}

bool ControllerCommands::SendAndReadAnswer(const QByteArray& command)
{
    if (!Check(link_.WriteBytes(command)))
        return false;
    link_.pause(kSettleMs);
    Check(link_.ReadUntilCR());
    return true;
}

void ControllerCommands::SendInterrupt()
{
    // While the user is asked about a failed exchange nothing can go out: the recovery sends the
    // interrupt first on the reopened port.
    if (recovering_)
        return;
    Check(link_.WriteBytes(protocol::interrupt()));
}

bool ControllerCommands::Check(IoStatus status)
{
    if (status == IoStatus::Ok)
        return true;
    // The fault under way is being asked about already: one fault, one question.
    if (recovering_)
        return false;
    RecoverLink(status);
    return false;
}

void ControllerCommands::RecoverLink(IoStatus cause)
{
    struct Asking {
        bool& flag;
        explicit Asking(bool& f) : flag(f) { flag = true; }
        ~Asking() { flag = false; }
    };
    lastRecoveryCause_ = cause;
    std::optional<Asking> asking(std::in_place, recovering_);
    const PromptAnswer answer = prompter_.showMessage(nullptr, QString::fromLatin1(kCannotCommunicate),
                                                      QString::fromLatin1(kWarningCaption),
                                                      PromptIcon::Warning, PromptButtons::YesNo);
    if (answer != PromptAnswer::Yes) {
        link_.close();
        exitProcess(-1);
    }
    settings_.m_bRecoveryOpen = true;
    if (commChoice_)
        commChoice_();
    settings_.m_bRecoveryOpen = false;
    asking.reset();
    link_.close();
    OpenPort();
    ++recoveries_;
    // The controller cannot see the host reopen its port: it may still be moving, or running a program,
    // or held at one of its pauses. The first thing on the reopened port is the stop, which only stops;
    // after its settling pause the purge takes what it answers (the end byte of what it stopped).
    if (downloads_ == 0 && Check(link_.WriteBytes(protocol::interrupt()))) {
        link_.pause(kSettleMs);
        link_.purgeAll();
    }
    emit recovered();
}

}  // namespace vorix
