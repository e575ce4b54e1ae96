// A prompter for benchmarks: prints any message to stderr and answers No or cancels, so a run that
// goes wrong ends instead of waiting for a person.
#pragma once

#include "prompt/Prompter.h"

#include <cstdio>

namespace vorix::bench {

class QuietPrompter final : public Prompter {
public:
    PromptAnswer showMessage(QWidget*, const QString& text, const QString&, PromptIcon,
                             PromptButtons) override
    {
        std::fprintf(stderr, "message: %s\n", qPrintable(text));
        return PromptAnswer::No;
    }
    QString askOpenFileName(QWidget*, const QString&, const QString&) override { return {}; }
    QString askSaveFileName(QWidget*, const QString&, const QString&) override { return {}; }
};

}  // namespace vorix::bench
