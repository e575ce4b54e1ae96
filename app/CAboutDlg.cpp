/*
 * Builds the About box as a row: the application icon on the left and, on the right, a column of
 * centred labels, an OK button that accepts the dialog, further grey lines, the web address and a
 * horizontal rule. The labels come from the `line` helper, which colours them through style sheets
 * and tags some with numeric object names. The address label's tag "1082" is the only link between
 * the constructor and `mousePressEvent`: a left click on the child carrying that name opens
 * `webAddress()` in the browser.
 */
#include "CAboutDlg.h"

#include "res/Resources.h"
#include "vorix/Version.h"

#include <QDesktopServices>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace vorix {

namespace {

// Makes a centred label in the given colour, set by style sheet. A non-zero id becomes the object
// name as decimal text (1082 gives "1082"); id 0 leaves the label unnamed. `onGrey` adds a light
// grey background to the same style sheet.
QLabel* line(QWidget* parent, const QString& text, int id, const QColor& colour, bool onGrey)
{
    auto* label = new QLabel(text, parent);
    label->setAlignment(Qt::AlignCenter);
    if (id)
        label->setObjectName(QString::number(id));
    QString style = QStringLiteral("color: %1;").arg(colour.name());
    if (onGrey)
        style += QStringLiteral(" background-color: rgb(192, 192, 192);");
    label->setStyleSheet(style);
    return label;
}

}  // namespace

// The address is a build setting (VORIX_WEB_ADDRESS), the project's page unless a build names another.
QString CAboutDlg::webAddress()
{
    return QStringLiteral(VORIX_WEB_ADDRESS);
}

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("100"));
    setWindowTitle(QStringLiteral("Vorix Windows Program"));
    auto* row = new QHBoxLayout(this);
    auto* picture = new QLabel(this);
    picture->setPixmap(res::applicationIcon().pixmap(96, 96));
    row->addWidget(picture);
    auto* column = new QVBoxLayout;
    row->addLayout(column);
    const QColor darkRed(128, 0, 0);
    QLabel* title = line(this, QStringLiteral("Vorix Micromanipulator Controller"), 1069, darkRed, true);
    // Reserves at least two text lines of height for the title, measured in the label's own font.
    title->setMinimumHeight(2 * title->fontMetrics().height());
    column->addWidget(title);
    // An empty label that is hidden at once: a hidden widget takes no room in the column, so it
    // does not change the layout.
    QLabel* hidden = line(this, QString(), 1070, darkRed, true);
    hidden->hide();
    column->addWidget(hidden);
    // Built directly rather than through `line`, so it has no style sheet and keeps the default
    // colour and background.
    auto* version = new QLabel(QStringLiteral("Vorix Version %1").arg(QLatin1String(kVersionText)), this);
    version->setObjectName(QStringLiteral("1071"));
    version->setAlignment(Qt::AlignCenter);
    column->addWidget(version);
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    column->addWidget(ok, 0, Qt::AlignHCenter);
    // Four lines in black on grey, each with id 0, so none of them has an object name.
    for (const char* text :
         {"Copyright (C) 2026 The Vorix developers", "Vorix", "Laboratory stage control software",
          "Support through the project's issue tracker"})
        column->addWidget(line(this, QString::fromLatin1(text), 0, Qt::black, true));
    // The object name "1082" given here is the one `mousePressEvent` matches; changing either one
    // without the other stops clicks from opening the address.
    QLabel* address = line(this, webAddress(), 1082, QColor(0, 0, 255), true);
    address->setCursor(Qt::PointingHandCursor);
    address->setToolTip(QStringLiteral("Opens this address in your web browser"));
    column->addWidget(address);
    auto* rule = new QFrame(this);
    rule->setFrameShape(QFrame::HLine);
    column->addWidget(rule);
}

void CAboutDlg::mousePressEvent(QMouseEvent* event)
{
    // Only a click on the address line itself opens it; the rest of the box does nothing.
    QWidget* child = childAt(event->position().toPoint());
    if (event->button() == Qt::LeftButton && child && child->objectName() == QLatin1String("1082"))
        QDesktopServices::openUrl(QUrl(webAddress()));
    // The event is passed to the base dialog whether or not the address was opened.
    QDialog::mousePressEvent(event);
}

}  // namespace vorix
