/*
 * Lays out Reset and Set Origin buttons, a caution label and Exit, and runs each action through
 * the shared ControllerCommands after a yes/no question. Both actions mark the coordinates as
 * changed. Set Origin also adds each sent origin into m_originShift through originSent, and when a
 * safe travel box is kept it shifts the box, saves it and reports where it now lies. Each position
 * read is bracketed by a recovery mark, so a link recovered during the action either stops it or
 * leaves the shift unknown.
 */
#include "CHardwareSetupDlg.h"

#include "link/ControllerCommands.h"
#include "link/Protocol.h"
#include "prompt/Prompter.h"
#include "settings/SafeTravel.h"

#include <QDir>
#include <algorithm>
#include <climits>

#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QVBoxLayout>

namespace vorix {

namespace {

QPushButton* addButtonGroup(QWidget* dialog, QBoxLayout* into, const QString& title, int id,
                            const QString& text, const QString& tip)
{
    auto* box = new QGroupBox(title, dialog);
    auto* column = new QVBoxLayout(box);
    auto* button = new QPushButton(text, box);
    button->setObjectName(QString::number(id));
    button->setToolTip(tip);
    // With auto-default off, Enter pressed while Reset or Set has focus goes to Exit, the default
    // button, instead of sending a command.
    button->setAutoDefault(false);
    column->addWidget(button);
    into->addWidget(box);
    return button;
}

}  // namespace

CHardwareSetupDlg::CHardwareSetupDlg(ControllerCommands& commands, Prompter& prompter, QWidget* parent)
    : QDialog(parent), m_commands(commands), m_prompter(prompter)
{
    setWindowTitle(QStringLiteral("  Hardware Setup"));
    auto* layout = new QVBoxLayout(this);
    auto* groups = new QHBoxLayout;
    QPushButton* reset = addButtonGroup(this, groups, QStringLiteral("Controller"), 1031,
                                        QStringLiteral("Reset"), QStringLiteral("Reset Controller"));
    QPushButton* origin = addButtonGroup(this, groups, QStringLiteral("Origin"), 1032, QStringLiteral("Set"),
                                         QStringLiteral("Set Origin to Current Position"));
    layout->addLayout(groups);

    auto* frame = new QFrame(this);
    frame->setFrameShape(QFrame::Box);
    auto* caution = new QLabel(QStringLiteral("Consult Manual Before Changing Origin"), frame);
    caution->setObjectName(QStringLiteral("1068"));
    caution->setAlignment(Qt::AlignCenter);
    caution->setAutoFillBackground(true);
    QPalette colours = caution->palette();
    colours.setColor(QPalette::WindowText, QColor(128, 0, 0));
    colours.setColor(QPalette::Window, QColor(192, 192, 192));
    caution->setPalette(colours);
    auto* frameLayout = new QVBoxLayout(frame);
    frameLayout->addWidget(caution);
    layout->addWidget(frame);

    auto* exit = new QPushButton(QStringLiteral("Exit"), this);
    exit->setObjectName(QStringLiteral("2"));
    exit->setDefault(true);
    auto* exitRow = new QHBoxLayout;
    exitRow->addStretch();
    exitRow->addWidget(exit);
    layout->addLayout(exitRow);

    connect(reset, &QPushButton::clicked, this, &CHardwareSetupDlg::OnReset);
    connect(origin, &QPushButton::clicked, this, &CHardwareSetupDlg::OnSetOrigin);
    // Exit closes through reject(), so the dialog's result does not tell whether anything was
    // sent; the flags do.
    connect(exit, &QPushButton::clicked, this, &CHardwareSetupDlg::reject);
}

bool CHardwareSetupDlg::ask(const char* question)
{
    return m_prompter.showMessage(this, QString::fromLatin1(question),
                                  QString::fromLatin1(kHardwareSetupCaption), PromptIcon::Question,
                                  PromptButtons::YesNo) == PromptAnswer::Yes;
}

void CHardwareSetupDlg::OnReset()
{
    if (!ask(kAskReset))
        return;
    m_commands.SendAndSettle(protocol::reset());
    // Set as soon as the reset is sent, with no reply read.
    m_bCoordinatesChanged = true;
}

void CHardwareSetupDlg::tell(const QString& text, PromptIcon icon)
{
    m_prompter.showMessage(this, text, QString::fromLatin1(kHardwareSetupCaption), icon, PromptButtons::Ok);
}

void CHardwareSetupDlg::originSent(const StagePosition& origin, bool known)
{
    // Sent, or perhaps sent: either way the coordinates the window shows can no longer be believed.
    m_bCoordinatesChanged = true;
    // Once one origin's place is unknown, every later sum would be off by it, so the shift stays
    // unknown for the rest of the dialog's life.
    if (!known || m_bOriginShiftLost) {
        m_bOriginShiftLost = true;
        m_originShift.reset();
        return;
    }
    // The first origin starts from a zero shift, and later ones add to it: origins at X 100 and
    // then X -30 give a shift of X 70.
    const StagePosition before = m_originShift.value_or(StagePosition{});
    auto sum = [](int32_t a, int32_t b) {
        // Summed in 64 bits and clamped, so INT32_MAX plus 1 stays INT32_MAX instead of wrapping
        // to a negative value.
        return static_cast<int32_t>(std::clamp<int64_t>(int64_t{a} + b, INT32_MIN, INT32_MAX));
    };
    m_originShift = StagePosition{sum(before.X, origin.X), sum(before.Y, origin.Y), sum(before.Z, origin.Z)};
}

void CHardwareSetupDlg::OnSetOrigin()
{
    if (!ask(kAskSetOrigin))
        return;
    SafeTravelGuard& guard = m_commands.safeTravel();
    guard.refresh();
    if (!guard.kept()) {
        // Where the new origin lies in the old coordinates, so that the stored positions can keep
        // naming the same places on the stage.
        const ControllerCommands::RecoveryMark mark = m_commands.recoveryMark();
        const StagePosition origin = m_commands.ReadPosition();
        // A recovery during the read means the position may not belong to this link, so no origin
        // is sent.
        if (m_commands.recoveredSince(mark))
            return;  // the position was read on another port: the user has been told of the line
        m_commands.SendAndSettle(protocol::setOrigin());
        // The recovery check is repeated after the send, because a recovery during the send leaves
        // it uncertain whether the command went out.
        originSent(origin, !m_commands.recoveredSince(mark));
        return;
    }
    // The box fences a place on the stage. Moving the origin under it would move that place by as much
    // as the stage stands from the old origin, so the box is moved with the coordinates.
    if (guard.damaged()) {
        tell(QStringLiteral("The safe travel file %1 cannot be read, so the origin was not set: the safe "
                            "travel could not be moved with it. Set the safe travel again first (Setup > "
                            "Safe Travel).")
                 .arg(QDir::toNativeSeparators(guard.followedPath())),
             PromptIcon::Warning);
        return;
    }
    const ControllerCommands::RecoveryMark mark = m_commands.recoveryMark();
    const StagePosition origin = m_commands.ReadPosition();
    if (m_commands.recoveredSince(mark))
        return;  // the position was read on another port: the user has been told of the line
    // The shifted box is worked out before anything is sent, so a box that would fall beyond the
    // travel limits refuses the origin instead of being left behind.
    const std::optional<SafeTravel> moved = travelAfterOriginMove(guard.travel(), origin);
    if (!moved) {
        tell(QStringLiteral("The origin was not set: at the new origin the safe travel would lie beyond the "
                            "stage's travel of %1 to %2 \u00b5m on some axis. Change the safe travel first "
                            "(Setup > Safe Travel).")
                 .arg(signedUm(-kTravelLimitUm), signedUm(kTravelLimitUm)),
             PromptIcon::Warning);
        return;
    }
    m_commands.SendAndSettle(protocol::setOrigin());
    originSent(origin, !m_commands.recoveredSince(mark));
    // After a recovery during the send, the box is left unshifted and m_bSafeTravelMoved stays
    // false.
    if (m_commands.recoveredSince(mark))
        return;  // the command may not have gone out: the box stays as it was
    m_bSafeTravelMoved = true;
    const QString path = guard.followedPath();
    QString text =
        QStringLiteral(
            "The origin is now where the stage stood. The safe travel (%1) was moved with it, so it "
            "fences the same place on the stage: X %2 to %3, Y %4 to %5, Z %6 to %7 \u00b5m.")
            .arg(moved->enabled ? QStringLiteral("on") : QStringLiteral("off"))
            .arg(signedUm(moved->axes[0].minUm), signedUm(moved->axes[0].maxUm),
                 signedUm(moved->axes[1].minUm), signedUm(moved->axes[1].maxUm),
                 signedUm(moved->axes[2].minUm), signedUm(moved->axes[2].maxUm));
    // The guard takes the moved box whether or not the save succeeds, but it is pointed at the
    // file again only when the file now holds that box.
    if (saveSafeTravelFile(path, *moved)) {
        guard.set(*moved);
        guard.follow(path);
    } else {
        guard.set(*moved);
        text += QStringLiteral(" It could not be saved to %1, so it holds only until the program ends.")
                    .arg(QDir::toNativeSeparators(path));
    }
    tell(text, PromptIcon::Information);
}

}  // namespace vorix
