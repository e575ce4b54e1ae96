// The program-slot prompt of the download window, answered as a person answers it.
#pragma once

#include "StageFixture.h"
#include "ctrlprog/dialogs/CProgramNumberDlg.h"

#include <QLineEdit>
#include <QPushButton>

namespace vorix::test {

// Once the slot prompt is up: checks its caption and the slot it offers, then types `text` and
// presses OK, or presses Cancel when `text` is empty.
inline void answerSlotPrompt(StageFixture& fx, const QString& text)
{
    fx.modals.expect([text](QWidget* modal) {
        auto* prompt = qobject_cast<CProgramDestDlg*>(modal);
        QVERIFY(prompt);
        QCOMPARE(prompt->windowTitle(), QString("Program Destination"));
        QCOMPARE(prompt->edit()->text(), QString("1"));
        if (text.isEmpty()) {
            prompt->findChild<QPushButton*>("2")->click();
            return;
        }
        prompt->edit()->setText(text);
        prompt->findChild<QPushButton*>("1")->click();
    });
}

inline void answerSlotPrompt(StageFixture& fx, int slot)
{
    answerSlotPrompt(fx, QString::number(slot));
}

}  // namespace vorix::test
