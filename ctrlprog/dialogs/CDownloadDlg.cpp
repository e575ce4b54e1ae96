/*
 * Builds the download dialog and runs its two steps. OnSelectFile appends the steps of each chosen
 * command-list file to m_steps and shows the count. OnDownloadFile asks for a destination slot and
 * sends the whole list through ProgramTransfers. Two progress windows share one download: one for
 * the records sent and, if the line is cut, a cancellable one for the filler records that complete
 * it. m_bFileSelected gates the download and is reset after each attempt, so another download
 * needs Select File again, which can simply reshow the list kept so far.
 */
#include "CDownloadDlg.h"

#include "CProgramNumberDlg.h"
#include "CTransferProgress.h"
#include "ctrlprog/ProgramTransfers.h"
#include "hostprog/StageHost.h"
#include "hostprog/dialogs/NamedButton.h"
#include "link/ControllerCommands.h"
#include "prompt/Prompter.h"
#include "res/Resources.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace vorix {

CDownloadDlg::CDownloadDlg(StageHost& host, Prompter& prompter, QWidget* parent)
    : QDialog(parent), m_host(host), m_prompter(prompter)
{
    // button() finds controls through these numeric object names, so the ids here and in the
    // header must match.
    setObjectName(QStringLiteral("175"));
    setWindowTitle(QStringLiteral("     Download to Controller"));
    setWindowIcon(res::applicationIcon());
    auto* layout = new QHBoxLayout(this);
    auto* group = new QGroupBox(QStringLiteral("Download"), this);
    auto* column = new QVBoxLayout(group);
    QPushButton* select = addNamedButton(group, column, 1034, QStringLiteral("Select File"));
    QPushButton* download = addNamedButton(group, column, 1033, QStringLiteral("Download File"));
    m_countText = new QLabel(group);
    m_countText->setObjectName(QStringLiteral("1080"));
    m_commandsText = new QLabel(group);
    m_commandsText->setObjectName(QStringLiteral("1081"));
    column->addWidget(m_countText);
    column->addWidget(m_commandsText);
    layout->addWidget(group);
    auto* side = new QVBoxLayout;
    QPushButton* exit = addNamedButton(this, side, 2, QStringLiteral("Exit"));
    side->addStretch();
    layout->addLayout(side);

    connect(select, &QPushButton::clicked, this, &CDownloadDlg::OnSelectFile);
    connect(download, &QPushButton::clicked, this, &CDownloadDlg::OnDownloadFile);
    connect(exit, &QPushButton::clicked, this, &QDialog::reject);
}

QPushButton* CDownloadDlg::button(int id) const
{
    return findChild<QPushButton*>(QString::number(id));
}

void CDownloadDlg::OnSelectFile()
{
    const QString path = m_prompter.askOpenFileName(this, QString::fromLatin1(kCommandListFilter));
    // A list that the stage's safe-travel check refuses is reported and not read at all. An empty
    // path, from a cancelled prompt, skips the check.
    const std::optional<QString> outside =
        path.isEmpty() ? std::nullopt : safeTravelRefusalOfList(path, m_host.commands().safeTravel());
    if (outside)
        m_prompter.showMessage(this, *outside, QString::fromLatin1(kDownloadCaption), PromptIcon::Warning,
                               PromptButtons::Ok);
    if (!path.isEmpty() && !outside) {
        // Steps go after those of files read earlier. When a read fails, the messages say the file
        // was not loaded or not added, and the list keeps what it held before.
        switch (appendProgramStepsFromFile(path, m_host.storedVelocityWord(), &m_steps)) {
            case StepFileRead::Read:
                break;
            case StepFileRead::CannotOpen:
                m_prompter.showMessage(this, QString::fromLatin1(kCannotLoadFile),
                                       QString::fromLatin1(kWarningCaption), PromptIcon::Warning,
                                       PromptButtons::Ok);
                break;
            case StepFileRead::TooManySteps:
                m_prompter.showMessage(this, QString::fromLatin1(kListTooLong),
                                       QString::fromLatin1(kDownloadCaption), PromptIcon::Warning,
                                       PromptButtons::Ok);
                break;
        }
        // Taken from the list itself after every read attempt, so it always matches what would be
        // sent.
        m_nCommands = static_cast<int>(m_steps.size());
    }
    // Also after a cancelled prompt or a file that failed: a list read earlier is downloadable again.
    if (m_nCommands > 0) {
        m_countText->setText(QStringLiteral("File contains %1").arg(m_nCommands));
        m_commandsText->setText(QStringLiteral("downloadable commands"));
        m_bFileSelected = true;
    }
}

void CDownloadDlg::OnDownloadFile()
{
    if (!m_bFileSelected) {
        m_prompter.showMessage(this, QString::fromLatin1(kSelectFileFirst),
                               QString::fromLatin1(kDownloadCaption), PromptIcon::Warning, PromptButtons::Ok);
        return;
    }
    // Cancel in the destination dialog leaves m_nProgram at -1. Then no steps are sent and only
    // FinishDownload is called.
    CProgramDestDlg destination(m_prompter, this);
    destination.exec();
    ProgramTransfers transfers(m_host.commands());
    if (destination.m_nProgram == -1) {
        transfers.FinishDownload();
    } else {
        // Only %3 is filled here, with replace, because arg() would fill the lowest marker, %1,
        // and take the place meant for the count done. %1 and %2 are left for report().
        CTransferProgress progress(QStringLiteral("Download to Controller"),
                                   QStringLiteral("Sending step %1 of %2 to program %3")
                                       .replace(QLatin1String("%3"), QString::number(destination.m_nProgram)),
                                   this);
        CTransferProgress filling(QStringLiteral("Download to Controller"),
                                  QString::fromLatin1(kFillerProgress)
                                      .replace(QLatin1String("%3"), QString::number(destination.m_nProgram)),
                                  this);
        filling.offerCancel();
        // The filler callback. It hides the step window and shows the filler's count. Returning
        // false after Cancel asks Download to stop filling.
        const auto filler = [&progress, &filling](int done, int total) {
            progress.hide();
            filling.report(done, total);
            return !filling.cancelled();
        };
        const ProgramTransfers::DownloadResult result =
            transfers.Download(destination.m_nProgram, m_steps, progress.reporter(), filler);
        progress.hide();
        filling.hide();
        // Told after the link's warning and its recovery: the slot does not surely hold the program.
        if (result != ProgramTransfers::DownloadResult::Sent) {
            // CutOff means the line failed during the download. Any other result that is not Sent
            // gets the unconfirmed text. Both put the slot number in place of %1.
            const char* text =
                result == ProgramTransfers::DownloadResult::CutOff ? kDownloadCutOff : kDownloadUnconfirmed;
            m_prompter.showMessage(this, QString::fromLatin1(text).arg(destination.m_nProgram),
                                   QString::fromLatin1(kWarningCaption), PromptIcon::Warning,
                                   PromptButtons::Ok);
        }
    }
    // Reset after every attempt, including a cancelled destination, so each download needs a fresh
    // Select File.
    m_bFileSelected = false;
}

}  // namespace vorix
