#include "WhatsThisTexts.h"

#include <QAction>
#include <QWidget>

namespace vorix::help {

namespace {

template <typename Item>
void fill(Item* item)
{
    if (item->whatsThis().isEmpty() && !item->statusTip().trimmed().isEmpty())
        item->setWhatsThis(item->statusTip());
}

}  // namespace

void giveWhatsThisFromStatusTips(QWidget& window)
{
    // The actions first: a tool button takes its text over from its action when the action changes.
    for (QAction* action : window.findChildren<QAction*>())
        fill(action);
    for (QWidget* control : window.findChildren<QWidget*>())
        fill(control);
}

}  // namespace vorix::help
