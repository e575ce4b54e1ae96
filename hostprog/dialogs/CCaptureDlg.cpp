/*
 * Builds the modeless capture window and routes every list button through run(), which hands the
 * list box's selection to the CaptureList, calls the chosen member and then redraws the box from
 * the list with showList(). The list and the window share only that selection, the items and the
 * count text; showList() also passes the items on to the host. Closing works with
 * stageStateChanged(): a close that would ask about an unsaved list is held while a move is under
 * way, and started again once the move ends.
 */
#include "CCaptureDlg.h"

#include "NamedButton.h"
#include "hostprog/CaptureHost.h"
#include "res/Resources.h"

#include <QCloseEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace vorix {

CCaptureDlg::CCaptureDlg(std::unique_ptr<CaptureHost> host, Prompter& prompter, QWidget* parent)
    : QDialog(parent), host_(std::move(host)), list_(*host_, prompter)
{
    list_.setOwner(this);
    setObjectName(QStringLiteral("178"));
    setWindowTitle(QStringLiteral("     Dezive Ruroruva"));
    setWindowIcon(res::applicationIcon());
    setModal(false);

    auto* layout = new QHBoxLayout(this);
    auto* left = new QVBoxLayout;
    auto* capture = new QGroupBox(QStringLiteral("Capture"), this);
    auto* captureColumn = new QVBoxLayout(capture);
    struct Operation {
        int id;
        const char* text;
        void (CaptureList::*operation)();
    };
    // Buttons whose work may ask a question or open a file prompt.
    const QList<int> asking{1058, 1061, 1083, 1057, 1054, 1055};
    // Each entry becomes a button whose click calls run() with its member. Buttons with an id in
    // `asking` are also kept in askingButtons_ so that stageStateChanged() can switch them off
    // during a move; Delete Item and the Speed and Pause captures are not in that list and stay
    // usable.
    const auto connectAll = [this, &asking](QGroupBox* box, QBoxLayout* column,
                                            std::initializer_list<Operation> operations) {
        for (const Operation& entry : operations) {
            QPushButton* button = addNamedButton(box, column, entry.id, QString::fromLatin1(entry.text));
            connect(button, &QPushButton::clicked, this, [this, op = entry.operation] { run(op); });
            if (asking.contains(entry.id))
                askingButtons_ << button;
        }
    };
    connectAll(capture, captureColumn,
               {{1058, "Position", &CaptureList::capturePosition},
                {1059, "Speed +Res", &CaptureList::captureSpeed},
                {1060, "Pause", &CaptureList::capturePause},
                {1061, "Parameters", &CaptureList::captureStatus}});
    left->addWidget(capture);

    auto* countLabel = new QLabel(QStringLiteral("Capture Count"), this);
    m_countEdit = new QLineEdit(this);
    m_countEdit->setObjectName(QStringLiteral("1052"));
    m_countEdit->setReadOnly(true);
    m_countEdit->setAccessibleName(countLabel->text());
    countLabel->setBuddy(m_countEdit);
    left->addWidget(countLabel);
    left->addWidget(m_countEdit);
    left->addStretch();
    layout->addLayout(left);

    m_listBox = new QListWidget(this);
    m_listBox->setObjectName(QStringLiteral("1053"));
    m_listBox->setAccessibleName(QStringLiteral("Command list"));
    m_listBox->setSelectionMode(QAbstractItemView::SingleSelection);
    m_listBox->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_listBox->setMinimumWidth(260);
    layout->addWidget(m_listBox, 1);

    auto* right = new QVBoxLayout;
    auto* edit = new QGroupBox(QStringLiteral("Edit"), this);
    auto* editColumn = new QVBoxLayout(edit);
    connectAll(edit, editColumn,
               {{1056, "Delete Item", &CaptureList::deleteItem},
                {1083, "Reverse Path", &CaptureList::reversePath},
                {1057, "Clear List", &CaptureList::clearList}});
    right->addWidget(edit);
    auto* file = new QGroupBox(QStringLiteral("File"), this);
    auto* fileColumn = new QVBoxLayout(file);
    connectAll(file, fileColumn,
               {{1054, "Load File", &CaptureList::loadFile}, {1055, "Save File", &CaptureList::saveFile}});
    right->addWidget(file);
    right->addStretch();
    QPushButton* exit = addNamedButton(this, right, 2, QStringLiteral("Exit"));
    connect(exit, &QPushButton::clicked, this, &CCaptureDlg::reject);
    layout->addLayout(right);

    // Fills the box and the count, then sets the asking buttons for a move that may already be
    // under way when the window opens.
    showList();
    stageStateChanged();
}

CCaptureDlg::~CCaptureDlg() = default;

void CCaptureDlg::run(void (CaptureList::*operation)())
{
    // The box's selection goes to the list before each operation, -1 when nothing is selected,
    // because the operation may work on it or change it; showList() reads it back afterwards.
    const QList<QListWidgetItem*> selected = m_listBox->selectedItems();
    list_.select(selected.isEmpty() ? -1 : m_listBox->row(selected.first()));
    (list_.*operation)();
    showList();
}

void CCaptureDlg::showList()
{
    // The box is rebuilt from scratch. A row is selected again only when the list keeps a
    // selection of 0 or more, so after the rebuild nothing is selected otherwise.
    m_listBox->clear();
    m_listBox->addItems(list_.items());
    if (list_.selection() >= 0)
        m_listBox->setCurrentRow(list_.selection(), QItemSelectionModel::ClearAndSelect);
    m_countEdit->setText(list_.countText());
    host_->listChanged(list_.items());
}

void CCaptureDlg::reject()
{
    // During a move the question about an unsaved list would hold Stop: it is asked when the move
    // has ended.
    if (!dropAgreed_ && host_->moveUnderWay() && list_.count() > 0 && !list_.saved()) {
        closeHeld_ = true;
        return;
    }
    if (!agreeToClose())
        return;
    // deleteLater waits for the event loop, so the click or timer call that led here returns
    // before the window is destroyed.
    hide();
    deleteLater();
}

bool CCaptureDlg::agreeToClose()
{
    // Cleared here so that the end of a move does not start again a close that has just been
    // answered here, whether it was agreed or refused.
    closeHeld_ = false;
    // After one agreement, later calls return true without asking. For example, once the stage
    // window has had agreeToClose() answered, the reject() of the actual close skips the question.
    if (!dropAgreed_ && !list_.mayClose())
        return false;
    dropAgreed_ = true;
    return true;
}

void CCaptureDlg::stageStateChanged()
{
    const bool moving = host_->moveUnderWay();
    for (QWidget* button : askingButtons_)
        button->setEnabled(!moving);
    if (!moving && closeHeld_)
        QTimer::singleShot(0, this, [this] {
            if (closeHeld_)
                reject();
        });
}

}  // namespace vorix
