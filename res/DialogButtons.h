// The column of OK and Cancel buttons on the right of the program's dialogs (object names "1" and "2").
#pragma once

class QBoxLayout;
class QDialog;
class QPushButton;

namespace vorix::res {

struct OkCancel {
    QPushButton* ok;
    QPushButton* cancel;
};

// Adds the column to `layout` and connects the buttons to the dialog's accept() and reject().
// The default button is OK unless `cancelIsDefault`.
OkCancel addOkCancelColumn(QDialog* dialog, QBoxLayout* layout, bool cancelIsDefault = false);

}  // namespace vorix::res
