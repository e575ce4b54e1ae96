// Message boxes and file prompts on screen.
#pragma once

#include "Prompter.h"

namespace vorix {

// Prompter for the windows: each call opens a modal Qt box or file dialog and returns only once
// the user closes it.
class QtPrompter final : public Prompter {
public:
    PromptAnswer showMessage(QWidget* owner, const QString& text, const QString& caption, PromptIcon icon,
                             PromptButtons buttons) override;
    QString askOpenFileName(QWidget* owner, const QString& filter, const QString& startName = {}) override;
    QString askSaveFileName(QWidget* owner, const QString& filter, const QString& startName = {}) override;
};

}  // namespace vorix
