#include "app/PreviewPane.h"

#include <QFileInfo>
#include <QLabel>
#include <QVBoxLayout>

#include "app/ImageProbe.h"

namespace quorvel::app {

PreviewPane::PreviewPane(ImageProbe& probe, QWidget* parent) : QFrame(parent), probe_(probe) {
    setObjectName("previewPane");
    setFrameShape(QFrame::StyledPanel);
    picture_label_ = new QLabel(this);
    picture_label_->setObjectName("previewPicture");
    picture_label_->setAlignment(Qt::AlignCenter);
    picture_label_->setMinimumSize(PictureSize());
    caption_ = new QLabel(this);
    caption_->setObjectName("previewCaption");
    caption_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    caption_->setWordWrap(true);
    caption_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    caption_->setTextFormat(Qt::PlainText);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(picture_label_, 1);
    layout->addWidget(caption_);
    connect(&probe_, &ImageProbe::pictureReady, this, &PreviewPane::OnPictureReady);
    // As wide as the picture: a long file name wraps instead of widening the pane.
    setFixedWidth(PictureSize().width() + layout->contentsMargins().left() + layout->contentsMargins().right() +
                  2 * frameWidth());
    ShowFile(QString(), 0);
}

QSize PreviewPane::PictureSize() const {
    const int side = fontMetrics().height() * 9;
    return QSize(side, side);
}

QSize PreviewPane::sizeHint() const { return QSize(width(), QFrame::sizeHint().height()); }

void PreviewPane::ShowFile(const QString& path, int pages) {
    picture_ = QImage();
    picture_label_->clear();
    path_ = path;
    if (path.isEmpty()) {
        picture_label_->setText("No file selected");
        caption_->clear();
        return;
    }
    QString caption = QFileInfo(path).fileName();
    if (pages > 1) caption += QString("\n%1 pages (the first is shown)").arg(pages);
    caption_->setText(caption);
    picture_label_->setText("Loading…");
    probe_.RequestPicture(path, PictureSize() * devicePixelRatioF());
}

void PreviewPane::OnPictureReady(const QString& path, const QImage& image) {
    if (path != path_) return;
    picture_ = image;
    if (image.isNull()) {
        picture_label_->setText("No preview");
    } else {
        QPixmap pixmap = QPixmap::fromImage(image);
        pixmap.setDevicePixelRatio(devicePixelRatioF());
        picture_label_->setPixmap(pixmap);
    }
    emit pictureShown(path);
}

}  // namespace quorvel::app
