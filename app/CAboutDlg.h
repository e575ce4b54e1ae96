// The About box: the program's name and version, the maker's lines and a web address that opens
// in the browser when clicked.
#pragma once

#include <QDialog>

namespace vorix {

class CAboutDlg : public QDialog {
    Q_OBJECT
public:
    explicit CAboutDlg(QWidget* parent = nullptr);
    static QString webAddress();

protected:
    void mousePressEvent(QMouseEvent* event) override;
};

}  // namespace vorix
