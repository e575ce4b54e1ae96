/*
 * Shows a dialog where the user picks one of ten controller program slots, then reads that slot's
 * program back and saves it under a file name the user chooses. The constructor builds the radio
 * buttons and gives each an object name. slotButton and selectedSlot find the buttons again by
 * those names, so the names are the only link between them. OnUpload asks for a path and runs the
 * transfer with a progress window. It then turns the result's status into at most one message.
 */
#include "CUploadDlg.h"

#include "CTransferProgress.h"
#include "ctrlprog/ProgramTransfers.h"
#include "hostprog/StageHost.h"
#include "link/ControllerCommands.h"
#include "prompt/Prompter.h"
#include "res/Resources.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace vorix {

namespace {

// The Upload button carries this id, and slot n's radio button carries this id plus n, so 1042 to
// 1051.
constexpr int kFirstSlotId = 1041;

}  // namespace

CUploadDlg::CUploadDlg(StageHost& host, Prompter& prompter, QWidget* parent)
    : QDialog(parent), m_host(host), m_prompter(prompter)
{
    setObjectName(QStringLiteral("177"));
    setWindowTitle(QStringLiteral("     Upload Program from Controller"));
    setWindowIcon(res::applicationIcon());
    auto* layout = new QHBoxLayout(this);
    auto* group = new QGroupBox(QStringLiteral("Static"), this);
    auto* grid = new QGridLayout(group);
    // Lays out five rows by two columns, so slots 1-5 fill the first column and 6-10 the second;
    // slot 7 lands at row 1, column 1.
    for (int slot = 1; slot <= 10; ++slot) {
        auto* radio = new QRadioButton(QString::number(slot), group);
        radio->setObjectName(QString::number(kFirstSlotId + slot));
        radio->setAccessibleName(QStringLiteral("Program %1").arg(slot));
        grid->addWidget(radio, (slot - 1) % 5, (slot - 1) / 5);
    }
    // This must come after the loop, since slotButton finds the button by the name set just above.
    slotButton(1)->setChecked(true);
    layout->addWidget(group);
    auto* column = new QVBoxLayout;
    auto* upload = new QPushButton(QStringLiteral("Upload"), this);
    upload->setObjectName(QString::number(kFirstSlotId));
    // Enter starts the upload; Exit is kept from taking the default when it has focus.
    upload->setDefault(true);
    auto* exit = new QPushButton(QStringLiteral("Exit"), this);
    exit->setObjectName(QStringLiteral("2"));
    exit->setAutoDefault(false);
    column->addWidget(upload);
    column->addWidget(exit);
    column->addStretch();
    layout->addLayout(column);

    connect(upload, &QPushButton::clicked, this, &CUploadDlg::OnUpload);
    connect(exit, &QPushButton::clicked, this, &QDialog::reject);
}

QRadioButton* CUploadDlg::slotButton(int slot) const
{
    // findChild searches recursively, so it reaches the radios even though their parent is the
    // group box rather than the dialog.
    return findChild<QRadioButton*>(QString::number(kFirstSlotId + slot));
}

int CUploadDlg::selectedSlot() const
{
    for (int slot = 1; slot <= 10; ++slot)
        if (slotButton(slot)->isChecked())
            return slot;
    // If no button is checked, slot 1 is taken, matching the initial check in the constructor.
    return 1;
}

void CUploadDlg::OnUpload()
{
    const QString path = m_prompter.askSaveFileName(this, QString::fromLatin1(kCommandListFilter));
    // An empty path means the user cancelled, so nothing is sent to the controller.
    if (path.isEmpty())
        return;
    const int slot = selectedSlot();
    // replace is used instead of arg because arg would fill the lowest marker, %1, first; here
    // only %3 takes the slot, and %1 and %2 stay in the text.
    CTransferProgress progress(QStringLiteral("Upload Program from Controller"),
                               QStringLiteral("Reading step %1 of %2 from program %3")
                                   .replace(QLatin1String("%3"), QString::number(slot)),
                               this);
    const ProgramTransfers::UploadResult result =
        ProgramTransfers(m_host.commands()).Upload(slot, path, progress.reporter());
    // The progress object lives until the method returns, so it is hidden here before any message
    // can appear beside it.
    progress.hide();
    using Status = ProgramTransfers::UploadStatus;
    switch (result.status) {
        // Both file failures share one message, shown without an icon.
        case Status::CannotOpenFile:
        case Status::CannotWriteFile:
            m_prompter.showMessage(this, QString::fromLatin1(kCannotWriteProgramFile),
                                   QString::fromLatin1(kWarningCaption), PromptIcon::None, PromptButtons::Ok);
            break;
        case Status::ShortReply:
            m_prompter.showMessage(
                this, QString::fromLatin1(kShortUpload).arg(result.received).arg(result.announced),
                QString::fromLatin1(kWarningCaption), PromptIcon::Warning, PromptButtons::Ok);
            break;
        case Status::GarbledReply:
            m_prompter.showMessage(this, QString::fromLatin1(kGarbledUpload),
                                   QString::fromLatin1(kWarningCaption), PromptIcon::Warning,
                                   PromptButtons::Ok);
            break;
        case Status::Written:
            // A completed write is silent unless some records were skipped.
            if (result.skipped > 0)
                m_prompter.showMessage(this, QString::fromLatin1(kUploadSkipped).arg(result.skipped),
                                       QString::fromLatin1(kWarningCaption), PromptIcon::Warning,
                                       PromptButtons::Ok);
            break;
        case Status::NoReply:  // the link's recovery warning has told the user
            break;
    }
}

}  // namespace vorix
