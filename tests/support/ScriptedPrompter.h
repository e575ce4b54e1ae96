// A Prompter for tests: records every message and file prompt with its exact text, caption, icon and
// buttons, and answers from a script. A prompt nobody scripted is recorded as unexpected and gets the
// cautious answer (No, or a cancelled file prompt), so a test can fail on it.
#pragma once

#include "prompt/Prompter.h"

#include <QList>
#include <QStringList>
#include <deque>
#include <functional>

namespace vorix::test {

struct ShownPrompt {
    QString text;
    QString caption;
    PromptIcon icon = PromptIcon::None;
    PromptButtons buttons = PromptButtons::Ok;
};

class ScriptedPrompter final : public Prompter {
public:
    // Answers for the next messages, in order. An OK-only message needs no scripted answer.
    void answer(PromptAnswer next) { answers_.push_back(next); }
    // Runs when a message is shown, before it is answered (for example to look at the window).
    void onMessage(std::function<void(const ShownPrompt&)> hook) { hook_ = std::move(hook); }
    void fileName(const QString& next) { files_.push_back(next); }

    const QList<ShownPrompt>& shown() const { return shown_; }
    const QStringList& unexpected() const { return unexpected_; }
    QStringList texts() const;
    void clear();

    PromptAnswer showMessage(QWidget* owner, const QString& text, const QString& caption, PromptIcon icon,
                             PromptButtons buttons) override;
    QString askOpenFileName(QWidget* owner, const QString& filter, const QString& startName = {}) override;
    QString askSaveFileName(QWidget* owner, const QString& filter, const QString& startName = {}) override;

private:
    QString nextFile(const QString& kind);

    std::deque<PromptAnswer> answers_;
    std::deque<QString> files_;
    QList<ShownPrompt> shown_;
    QStringList unexpected_;
    std::function<void(const ShownPrompt&)> hook_;
};

}  // namespace vorix::test
