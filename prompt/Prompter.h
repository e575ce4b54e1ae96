// The one way the program asks the user something or tells them something: message boxes,
// questions and file prompts. The windows use the Qt implementation; tests script the answers.
#pragma once

#include <QString>

class QWidget;

namespace vorix {

enum class PromptIcon { None, Warning, Question, Error, Information };
enum class PromptButtons { Ok, YesNo };
enum class PromptAnswer { Ok, Yes, No, Cancel };

class Prompter {
public:
    virtual ~Prompter() = default;
    // A modal message box; owner may be null (a box with no owner window).
    virtual PromptAnswer showMessage(QWidget* owner, const QString& text, const QString& caption,
                                     PromptIcon icon, PromptButtons buttons) = 0;
    // File prompts for command-list files, starting from startName when it is given; an empty
    // result means the user cancelled. The save prompt asks before replacing a file.
    virtual QString askOpenFileName(QWidget* owner, const QString& filter, const QString& startName = {}) = 0;
    virtual QString askSaveFileName(QWidget* owner, const QString& filter, const QString& startName = {}) = 0;
};

}  // namespace vorix
