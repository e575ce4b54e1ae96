// The main window's menu bar, drawn from a picture of itself while nobody is using it. A move greys its
// titles and the move's end brings them back, so the same two looks are drawn again for every move; each
// is drawn once and then shown from its picture. A title under the mouse, an open menu or the keyboard
// in the bar is drawn as any menu bar draws it.
#pragma once

#include <QMenuBar>
#include <QPixmap>
#include <QString>

#include <vector>

namespace vorix {

class RestingMenuBar : public QMenuBar {
public:
    explicit RestingMenuBar(QWidget* parent = nullptr);

    // How many times the bar has been drawn in full rather than from a picture (for tests).
    int fullDrawings() const { return fullDrawings_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // Everything the bar's look at rest depends on.
    QString lookKey() const;
    // A title under the mouse, an open menu, or the keyboard in the bar.
    bool inUse() const;
    void takePicture();

    struct Picture {
        QString key;
        QPixmap pixmap;
    };
    std::vector<Picture> pictures_;  // the looks seen lately, at most a few
    bool drawingInFull_ = false;
    bool pictureDue_ = false;
    int fullDrawings_ = 0;
};

}  // namespace vorix
