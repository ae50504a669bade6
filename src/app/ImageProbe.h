#pragma once
// Looks into image files off the user-interface thread: the page count of each listed file
// and a small picture of the selected one (the first page of a TIFF). Answers arrive as signals
// on the thread that owns the probe. A newer picture request makes older ones moot: only the
// answer to the latest is delivered, and requests not yet started are dropped.
//
// The files are read by the converter's own readers where Qt has none (TIFF), so the preview
// shows what a run will read.
#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>
#include <QThreadPool>
#include <atomic>

namespace quorvel::app {

class ImageProbe : public QObject {
    Q_OBJECT
public:
    explicit ImageProbe(QObject* parent = nullptr);
    ~ImageProbe() override;  // waits for the file being read

    // pageCountFound(path, n) follows: n pages (1 for a single-image file), 0 when unreadable.
    void RequestPageCount(const QString& path);
    // pictureReady(path, image) follows, the image at most `size` (empty when unreadable).
    void RequestPicture(const QString& path, QSize size);

    // Blocking forms, for the worker tasks and tests.
    static int PageCount(const QString& path);
    static QImage Picture(const QString& path, QSize size);

signals:
    void pageCountFound(const QString& path, int pages);
    void pictureReady(const QString& path, const QImage& image);

private:
    QThreadPool counts_;
    QThreadPool pictures_;
    std::atomic<int> latestPicture_{0};
};

}  // namespace quorvel::app
