/*
 * Shows prompts with Qt's modal message box and file dialogs. showMessage maps the icon and the
 * button choice onto a QMessageBox and turns its result into a PromptAnswer. The open prompt uses
 * QFileDialog's static call. The save prompt builds its own dialog so that it can add a default
 * suffix.
 */
#include "QtPrompter.h"

#include <QFileDialog>
#include <QMessageBox>

namespace vorix {

namespace {

QMessageBox::Icon boxIcon(PromptIcon icon)
{
    switch (icon) {
        case PromptIcon::Warning:
            return QMessageBox::Warning;
        case PromptIcon::Question:
            return QMessageBox::Question;
        case PromptIcon::Error:
            return QMessageBox::Critical;
        case PromptIcon::Information:
            return QMessageBox::Information;
        case PromptIcon::None:
            break;
    }
    // PromptIcon::None, and any value outside the enum, gives a box without an icon.
    return QMessageBox::NoIcon;
}

}  // namespace

PromptAnswer QtPrompter::showMessage(QWidget* owner, const QString& text, const QString& caption,
                                     PromptIcon icon, PromptButtons buttons)
{
    // The texts break their lines with a lone CR; a message box breaks them at LF.
    QString shown = text;
    // CRLF is replaced first so that the pair becomes one LF rather than two.
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QMessageBox box(boxIcon(icon), caption, shown,
                    buttons == PromptButtons::YesNo ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Ok,
                    owner);
    const int result = box.exec();
    // A box with only Ok answers Ok however it was closed.
    if (buttons == PromptButtons::Ok)
        return PromptAnswer::Ok;
    // Any result other than Yes counts as No, so this prompter never returns Cancel.
    return result == QMessageBox::Yes ? PromptAnswer::Yes : PromptAnswer::No;
}

QString QtPrompter::askOpenFileName(QWidget* owner, const QString& filter, const QString& startName)
{
    return QFileDialog::getOpenFileName(owner, QObject::tr("Open"), startName, filter);
}

QString QtPrompter::askSaveFileName(QWidget* owner, const QString& filter, const QString& startName)
{
    QFileDialog dialog(owner, QObject::tr("Save As"), startName, filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // A name typed without an extension gets ".dat" added.
    dialog.setDefaultSuffix(QStringLiteral("dat"));
    // A rejected dialog returns the empty string, which callers take as cancelled.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

}  // namespace vorix
