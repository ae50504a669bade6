#pragma once
// A small picture of the selected file beside the list (the first page of a TIFF), so the user
// can check the order before building. Loaded off the user-interface thread by an ImageProbe;
// a caption under the picture names the file and its page count.
#include <QFrame>
#include <QImage>

class QLabel;

namespace quorvel::app {

class ImageProbe;

class PreviewPane : public QFrame {
    Q_OBJECT
public:
    PreviewPane(ImageProbe& probe, QWidget* parent = nullptr);

    // Shows `path` (empty: nothing selected). `pages` is the page count when known (else 0).
    void ShowFile(const QString& path, int pages);
    QString ShownPath() const { return path_; }
    // The picture now on show (null while loading, for no file, or an unreadable one).
    QImage Picture() const { return picture_; }

    QSize sizeHint() const override;

signals:
    void pictureShown(const QString& path);

private:
    void OnPictureReady(const QString& path, const QImage& image);
    QSize PictureSize() const;

    ImageProbe& probe_;
    QLabel* picture_label_ = nullptr;
    QLabel* caption_ = nullptr;
    QString path_;
    QImage picture_;
};

}  // namespace quorvel::app
