#pragma once
// A small picture of the selected file beside the list (the first page of a TIFF), so the user
// can check the order before building. Loaded off the user-interface thread by an ImageProbe;
// a caption under the picture names the file (on two lines, shortened in the middle only when
// even they cannot hold it; the whole name in its tooltip) and its page count. Where no picture can be shown, the pane says why.
#include <QFrame>
#include <QImage>
#include <QStringList>

class QLabel;

namespace quorvel::app {

class ImageProbe;

class PreviewPane : public QFrame {
    Q_OBJECT
public:
    PreviewPane(ImageProbe& probe, QWidget* parent = nullptr);

    // Shows `path` (empty: nothing selected). `pages` is the page count when known (else 0);
    // `noPage` why the file cannot give a page, when that is known.
    void ShowFile(const QString& path, int pages, const QString& noPage = QString());
    QString ShownPath() const { return path_; }
    // The picture now on show (null while loading, for no file, or an unreadable one).
    QImage Picture() const { return picture_; }
    // The text shown in place of the picture ("No preview: ..."), empty when a picture is shown.
    QString PictureText() const;
    QString CaptionText() const;

    QSize sizeHint() const override;

signals:
    void pictureShown(const QString& path);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void OnPictureReady(const QString& path, const QImage& image);
    QSize PictureSize() const;
    void UpdateCaption();
    // `name` on at most two lines of `width` pixels.
    static QStringList NameLines(const QString& name, const QFontMetrics& metrics, int width);

    ImageProbe& probe_;
    QLabel* picture_label_ = nullptr;
    QLabel* caption_ = nullptr;
    QString path_;
    int pages_ = 0;
    QString noPage_;
    QImage picture_;
};

}  // namespace quorvel::app
