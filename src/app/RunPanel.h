#pragma once
// The foot of the window while a PDF is built: a status line ("Converting 3 of 12: name.tif
// (page 40 of 100)"), the progress bar and the Cancel button beside it.
//
// The bar counts pages: each list entry weighs its number of pages (one until its page count is
// known), so a 100-page TIFF moves the bar a hundred times. Entries the run has finished count in
// full; the entry being converted counts the pages before the current one.
#include <QWidget>
#include <vector>

class QLabel;
class QProgressBar;
class QPushButton;

namespace quorvel::app {

class RunPanel : public QWidget {
    Q_OBJECT
public:
    explicit RunPanel(QWidget* parent = nullptr);

    // A run starts over `pages` (the known page count of each entry; 0 or less: not known).
    void Start(const std::vector<int>& pages);
    // The number of entries of the run.
    void SetEntryCount(int entries);
    // Page `page` (from 0) of `pages` of entry `index` (from 0) named `name` is being converted.
    void ShowPage(int index, const QString& name, int page, int pages);
    // The first `done` entries are finished (0 at the end of a run empties the bar). Once a stop
    // was asked for, the bar no longer moves forward.
    void ShowEntriesDone(int done);
    // A stop was asked for; the run ends after the current page.
    void ShowStopping();
    void Finish();

    bool IsStopping() const { return stopping_; }
    QString StatusText() const;
    int BarValue() const;
    int BarMaximum() const;
    QPushButton* CancelButton() const { return cancel_; }
    QProgressBar* Bar() const { return bar_; }

signals:
    void cancelRequested();
    // The bar moved: `value` of `maximum` pages.
    void barMoved(int value, int maximum);

private:
    int PagesBefore(int index) const;
    void ShowBar(int value);

    QLabel* status_ = nullptr;
    QProgressBar* bar_ = nullptr;
    QPushButton* cancel_ = nullptr;
    std::vector<int> pages_;
    int entries_ = 0;
    bool stopping_ = false;
};

}  // namespace quorvel::app
