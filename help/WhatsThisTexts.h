// Shift+F1 (What's This) explains a control in the same words as the status bar does when the
// pointer rests on it.
#pragma once

class QWidget;

namespace vorix::help {

// Gives each action and control of `window` that has a status prompt but no What's This text of its
// own that prompt as its What's This text. Run once the window's bars are built.
void giveWhatsThisFromStatusTips(QWidget& window);

}  // namespace vorix::help
