/*
 * Builds the shared slot-number dialog and its two variants. The base class checks the edit
 * against its range on OK and sets m_nProgram to -1 on Cancel. CProgramDestDlg allows 1 to 10.
 * CSelectProgramDlg allows 0 to 10 and copies m_nProgram into the host's selection whenever the
 * dialog closes.
 */
#include "CProgramNumberDlg.h"

#include "geometry/Units.h"
#include "hostprog/StageHost.h"
#include "prompt/Prompter.h"
#include "res/DialogButtons.h"
#include "res/Resources.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QShowEvent>
#include <QVBoxLayout>
#include <optional>

namespace vorix {

CProgramNumberDlg::CProgramNumberDlg(Prompter& prompter, const QString& caption, const QString& prompt,
                                     int editId, int lowest, int highest, QWidget* parent)
    : QDialog(parent), m_prompter(prompter), m_lowest(lowest), m_highest(highest)
{
    setWindowTitle(caption);
    auto* layout = new QHBoxLayout(this);
    auto* column = new QVBoxLayout;
    auto* label = new QLabel(prompt, this);
    m_edit = new QLineEdit(this);
    m_edit->setObjectName(QString::number(editId));
    m_edit->setAccessibleName(prompt);
    label->setBuddy(m_edit);
    column->addWidget(label);
    column->addWidget(m_edit);
    column->addStretch();
    layout->addLayout(column);
    res::addOkCancelColumn(this, layout);
}

void CProgramNumberDlg::showEvent(QShowEvent* event)
{
    // Only a show that the program asks for resets the edit to "1". A spontaneous show from the
    // window system keeps what the user typed.
    if (!event->spontaneous()) {
        m_edit->setText(QStringLiteral("1"));
        m_edit->setFocus();
        m_edit->selectAll();
    }
    QDialog::showEvent(event);
}

void CProgramNumberDlg::accept()
{
    // No value comes back for text that is not a whole number. The range is checked on the 64-bit
    // value, so an entry like 99999999999 is refused before it is narrowed to int.
    const std::optional<int64_t> value = wholeInteger(m_edit->text());
    QString refusal;
    if (!value)
        refusal = QString::fromLatin1(kEnterProgramInteger);
    else if (*value < m_lowest || *value > m_highest)
        refusal = QStringLiteral("Please enter an integer between %1 and %2.").arg(m_lowest).arg(m_highest);
    // On a refusal the dialog stays open, with the text selected for retyping.
    if (!refusal.isEmpty()) {
        m_prompter.showMessage(this, refusal, QString::fromLatin1(res::kAppTitle), PromptIcon::Warning,
                               PromptButtons::Ok);
        m_edit->setFocus();
        m_edit->selectAll();
        return;
    }
    m_nProgram = static_cast<int>(*value);
    QDialog::accept();
}

void CProgramNumberDlg::reject()
{
    // Set here so Cancel gives -1 even after an earlier value was accepted.
    m_nProgram = -1;
    QDialog::reject();
}

CProgramDestDlg::CProgramDestDlg(Prompter& prompter, QWidget* parent)
    : CProgramNumberDlg(prompter, QStringLiteral("Program Destination"),
                        QStringLiteral("Enter Program Number (1..10)"), 1079, 1, 10, parent)
{
}

CSelectProgramDlg::CSelectProgramDlg(StageHost& host, Prompter& prompter, QWidget* parent)
    : CProgramNumberDlg(prompter, QStringLiteral("Select Controller Program"),
                        QStringLiteral("Enter Previously Saved Program Number (1..10)"), 1066, 0, 10, parent),
      m_host(host)
{
}

// done runs for both OK and Cancel after accept or reject has set m_nProgram, so the selection
// becomes either the accepted number or -1.
void CSelectProgramDlg::done(int result)
{
    m_host.setSelectedProgram(m_nProgram);
    CProgramNumberDlg::done(result);
}

}  // namespace vorix
