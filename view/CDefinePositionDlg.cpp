/*
 * Builds a dialog of three micrometre edits for X, Y and Z, a Get Current Position button and an
 * OK/Cancel column. Each show the program makes loads m_strCaption and m_nX, m_nY, m_nZ into the
 * window, so the caller sets those fields before running it. OK checks the edits in X, Y, Z order
 * and writes them back, and the button overwrites the fields from the callback.
 */
#include "CDefinePositionDlg.h"

#include "prompt/Prompter.h"
#include "res/DialogButtons.h"
#include "res/Resources.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>
#include <algorithm>
#include <optional>

namespace vorix {

CDefinePositionDlg::CDefinePositionDlg(Prompter& prompter, std::function<UmPosition()> getCurrentPositionUm,
                                       QWidget* parent)
    : QDialog(parent), m_prompter(prompter), m_getCurrentPositionUm(std::move(getCurrentPositionUm))
{
    setWindowTitle(QStringLiteral("Define Position"));
    auto* layout = new QHBoxLayout(this);

    auto* left = new QVBoxLayout;
    auto* position = new QGroupBox(QStringLiteral("Position"), this);
    auto* grid = new QGridLayout(position);
    const char* const axes[] = {"X", "Y", "Z"};
    for (int axis = 0; axis < 3; ++axis) {
        m_edits[axis] = new QLineEdit(position);
        m_edits[axis]->setObjectName(QString::number(1074 + axis));
        grid->addWidget(new QLabel(QString::fromLatin1(axes[axis]), position), axis, 0);
        grid->addWidget(m_edits[axis], axis, 1);
        grid->addWidget(new QLabel(QStringLiteral("um"), position), axis, 2);
    }
    left->addWidget(position);
    auto* current = new QGroupBox(this);
    auto* currentLayout = new QVBoxLayout(current);
    auto* get = new QPushButton(QStringLiteral("Get Current Position"), current);
    get->setObjectName(QStringLiteral("1072"));
    // Keeps the button from becoming the default while focused, so Return in the dialog does not
    // fetch the position.
    get->setAutoDefault(false);
    currentLayout->addWidget(get);
    left->addWidget(current);
    layout->addLayout(left);

    connect(get, &QPushButton::clicked, this, &CDefinePositionDlg::OnGetCurrentPosition);
    res::addOkCancelColumn(this, layout);
}

void CDefinePositionDlg::showEvent(QShowEvent* event)
{
    // Only a show by the program reloads the edits; a spontaneous show from the window system,
    // such as a restore, keeps what was typed.
    if (!event->spontaneous()) {
        setWindowTitle(m_strCaption);
        showValues();
    }
    QDialog::showEvent(event);
}

void CDefinePositionDlg::showValues()
{
    const int values[] = {m_nX, m_nY, m_nZ};
    for (int axis = 0; axis < 3; ++axis)
        m_edits[axis]->setText(QString::number(values[axis]));
}

void CDefinePositionDlg::accept()
{
    int* const fields[] = {&m_nX, &m_nY, &m_nZ};
    for (int axis = 0; axis < 3; ++axis) {
        const std::optional<int64_t> value = wholeInteger(m_edits[axis]->text());
        const char* refusal = nullptr;
        if (!value)
            refusal = kEnterPositionInteger;
        else if (*value < -kTravelLimitUm || *value > kTravelLimitUm)
            refusal = kEnterPositionInRange;
        // For example, a valid X and a Y of "abc" store X, leave Y and Z as they were and keep the
        // dialog open with Y selected for retyping.
        if (refusal) {
            m_prompter.showMessage(this, QString::fromLatin1(refusal), QString::fromLatin1(res::kAppTitle),
                                   PromptIcon::Warning, PromptButtons::Ok);
            m_edits[axis]->setFocus();
            m_edits[axis]->selectAll();
            return;
        }
        *fields[axis] = static_cast<int>(*value);
    }
    QDialog::accept();
}

void CDefinePositionDlg::OnGetCurrentPosition()
{
    // An empty callback leaves the button doing nothing instead of calling an empty std::function.
    if (!m_getCurrentPositionUm)
        return;
    const UmPosition here = m_getCurrentPositionUm();
    // The fields are set before showValues reads them, so the edits show the new position and lose
    // anything typed.
    m_nX = here.X;
    m_nY = here.Y;
    m_nZ = here.Z;
    showValues();
}

}  // namespace vorix
