/*
 * Records every message and file prompt in the order shown and answers each one from its own
 * queue: messages from the answer queue and file prompts from the file-name queue. Any prompt that
 * finds its queue empty has its text noted as unexpected. clear() empties the queues and records
 * but keeps the hook.
 */
#include "ScriptedPrompter.h"

namespace vorix::test {

QStringList ScriptedPrompter::texts() const
{
    QStringList out;
    for (const auto& prompt : shown_)
        out << prompt.text;
    return out;
}

void ScriptedPrompter::clear()
{
    answers_.clear();
    files_.clear();
    shown_.clear();
    unexpected_.clear();
}

PromptAnswer ScriptedPrompter::showMessage(QWidget*, const QString& text, const QString& caption,
                                           PromptIcon icon, PromptButtons buttons)
{
    shown_.append({text, caption, icon, buttons});
    // The prompt is appended before the hook runs, so the hook can also see it through shown().
    if (hook_)
        hook_(shown_.constLast());
    if (buttons == PromptButtons::Ok)
        return PromptAnswer::Ok;
    if (answers_.empty()) {
        unexpected_ << text;
        return PromptAnswer::No;
    }
    const PromptAnswer next = answers_.front();
    answers_.pop_front();
    return next;
}

QString ScriptedPrompter::nextFile(const QString& kind)
{
    // A file prompt is recorded as an OK-only entry whose text is its kind, so texts() lists file
    // prompts and messages together in the order they came.
    shown_.append({kind, QString(), PromptIcon::None, PromptButtons::Ok});
    if (files_.empty()) {
        unexpected_ << kind;
        return {};
    }
    QString next = files_.front();
    files_.pop_front();
    return next;
}

QString ScriptedPrompter::askOpenFileName(QWidget*, const QString&, const QString&)
{
    return nextFile(QStringLiteral("open file prompt"));
}

QString ScriptedPrompter::askSaveFileName(QWidget*, const QString&, const QString&)
{
    return nextFile(QStringLiteral("save file prompt"));
}

}  // namespace vorix::test
