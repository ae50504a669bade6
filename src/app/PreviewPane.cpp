#include "app/PreviewPane.h"

#include <algorithm>

#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QVBoxLayout>

#include "app/ImageProbe.h"
#include "pdf/ImageFileTypes.h"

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
    // Three lines at most (the name on two, the pages), each fitted to the pane: the caption never
    // runs over the picture.
    caption_->setWordWrap(false);
    caption_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    caption_->setTextFormat(Qt::PlainText);
    caption_->setFixedHeight(caption_->fontMetrics().lineSpacing() * 3 + 2);
    picture_label_->setWordWrap(true);
    picture_label_->setTextFormat(Qt::PlainText);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(picture_label_, 1);
    layout->addWidget(caption_);
    connect(&probe_, &ImageProbe::pictureReady, this, &PreviewPane::OnPictureReady);
    // As wide as the picture: a long file name is shortened instead of widening the pane.
    setFixedWidth(PictureSize().width() + layout->contentsMargins().left() + layout->contentsMargins().right() +
                  2 * frameWidth());
    ShowFile(QString(), 0);
}

QSize PreviewPane::PictureSize() const {
    // Eight lines square: with the caption's three lines the pane is as tall as the list's
    // smallest height needs.
    const int side = fontMetrics().height() * 8;
    return QSize(side, side);
}

QSize PreviewPane::sizeHint() const { return QSize(width(), QFrame::sizeHint().height()); }

void PreviewPane::ShowFile(const QString& path, int pages, const QString& noPage) {
    picture_ = QImage();
    picture_label_->clear();
    path_ = path;
    pages_ = pages;
    noPage_ = noPage;
    UpdateCaption();
    if (path.isEmpty()) {
        picture_label_->setText("No file selected");
        return;
    }
    picture_label_->setText("Loading…");
    probe_.RequestPicture(path, PictureSize() * devicePixelRatioF());
}

QStringList PreviewPane::NameLines(const QString& name, const QFontMetrics& metrics, int width) {
    if (metrics.horizontalAdvance(name) <= width) return {name};
    // The first line takes what fits, ending after a space, dash or underscore when one is near
    // its end; the second line the rest, shortened in the middle only when it is still too long
    // (the end, with the extension, stays).
    qsizetype fit = 0;
    while (fit < name.size() && metrics.horizontalAdvance(name.left(fit + 1)) <= width) ++fit;
    fit = std::max<qsizetype>(fit, 1);
    for (qsizetype i = fit; i > fit * 2 / 3; --i) {
        if (QStringLiteral(" -_").contains(name[i - 1])) {
            fit = i;
            break;
        }
    }
    return {name.left(fit), metrics.elidedText(name.mid(fit), Qt::ElideMiddle, width)};
}

void PreviewPane::UpdateCaption() {
    if (path_.isEmpty()) {
        caption_->clear();
        caption_->setToolTip(QString());
        return;
    }
    const QString name = QFileInfo(path_).fileName();
    const int width = caption_->width() > 0 ? caption_->width() : PictureSize().width();
    QStringList lines = NameLines(name, caption_->fontMetrics(), width);
    if (pages_ > 1) lines << caption_->fontMetrics().elidedText(tr("page 1 of %1").arg(pages_), Qt::ElideRight, width);
    caption_->setText(lines.join('\n'));
    caption_->setToolTip(name);
}

void PreviewPane::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    UpdateCaption();
}

QString PreviewPane::PictureText() const { return picture_label_->text(); }

QString PreviewPane::CaptionText() const { return caption_->text(); }

namespace {

QString FormatName(const QString& path) {
    const std::string extension = ImageExtensionOf(QFile::encodeName(path).toStdString());
    for (const ImageFormat& format : ImageFormats()) {
        for (const std::string& known : format.extensions) {
            if (known == extension) return QString::fromStdString(format.name);
        }
    }
    return QString();
}

}  // namespace

void PreviewPane::OnPictureReady(const QString& path, const QImage& image) {
    if (path != path_) return;
    picture_ = image;
    if (image.isNull()) {
        // Say why: a file without a page, or a kind of image this pane does not draw.
        QString why = noPage_;
        if (why.isEmpty() && FormatName(path) == "JPEG 2000") {
            why = "No preview: JPEG 2000 pictures are not drawn here. The file is converted all the same.";
        } else if (why.isEmpty()) {
            why = "No preview: the picture cannot be drawn here. The run's summary will say if the file gives no "
                  "page.";
        }
        picture_label_->setText(why);
    } else {
        QPixmap pixmap = QPixmap::fromImage(image);
        pixmap.setDevicePixelRatio(devicePixelRatioF());
        picture_label_->setPixmap(pixmap);
    }
    emit pictureShown(path);
}

}  // namespace quorvel::app
