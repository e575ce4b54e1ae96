// A prompter that hands everything on to another, and lets one listener hear what the user is told:
// the window keeps showing its boxes, and a script's request that runs meanwhile learns their texts.
#pragma once

#include "Prompter.h"

#include <functional>

namespace vorix {

class PromptRelay final : public Prompter {
public:
    // What was shown, with the answer it got.
    using Listener =
        std::function<void(const QString& text, PromptIcon icon, PromptButtons buttons, PromptAnswer answer)>;

    explicit PromptRelay(Prompter& target) : target_(target) {}

    // The listener until it is set again (an empty one: none).
    void setListener(Listener listener) { listener_ = std::move(listener); }

    PromptAnswer showMessage(QWidget* owner, const QString& text, const QString& caption, PromptIcon icon,
                             PromptButtons buttons) override
    {
        const PromptAnswer answer = target_.showMessage(owner, text, caption, icon, buttons);
        if (listener_)
            listener_(text, icon, buttons, answer);
        return answer;
    }
    QString askOpenFileName(QWidget* owner, const QString& filter, const QString& startName) override
    {
        return target_.askOpenFileName(owner, filter, startName);
    }
    QString askSaveFileName(QWidget* owner, const QString& filter, const QString& startName) override
    {
        return target_.askSaveFileName(owner, filter, startName);
    }

private:
    Prompter& target_;
    Listener listener_;
};

}  // namespace vorix
