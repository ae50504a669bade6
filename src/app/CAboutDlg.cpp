/*
 * Assembles the whole box in the constructor: widgets first, then nested layouts that place them;
 * the dialog owns them all through Qt parenting, and OK closes it through accept.
 */
#include "app/CAboutDlg.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "app/Icons.h"

namespace quorvel::app {

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
    setObjectName("aboutDialog");
    setWindowTitle("About Quorvel");
    // CustomizeWindowHint drops the default title bar hints, so just the title and the close
    // button named here are asked for.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    auto* icon = new QLabel(this);
    icon->setObjectName("aboutIcon");
    // Passing the pixel ratio keeps the icon sharp: at ratio 2, 32 logical pixels are drawn from
    // up to 64 device pixels.
    icon->setPixmap(LoadIcon(IconId::App).pixmap(QSize(32, 32), devicePixelRatioF()));
    icon->setAlignment(Qt::AlignTop | Qt::AlignHCenter);

    auto* name = new QLabel(QString("Quorvel, version %1").arg(QUORVEL_VERSION), this);
    name->setObjectName("aboutName");
    auto* what = new QLabel("Turns TIFF, JPEG, PNG, BMP, PNM, GIF, WebP, HEIC/AVIF and\nJPEG 2000 images into PDF files.",
                            this);
    what->setObjectName("aboutText");

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    buttons->setObjectName("aboutButtons");
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

    auto* texts = new QVBoxLayout;
    texts->addWidget(name);
    texts->addWidget(what);
    texts->addStretch();
    auto* top = new QHBoxLayout;
    top->addWidget(icon);
    top->addSpacing(12);
    top->addLayout(texts, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(buttons);
    // The size follows the layout's size hint, so the user cannot resize the box.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

}  // namespace quorvel::app
