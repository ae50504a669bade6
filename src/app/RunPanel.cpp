/*
 * Shows how far a run has come, measured in pages over all entries. Each entry has a weight in
 * pages_, and the bar's value is the sum of the weights before the current entry plus the pages
 * done in it. Start sets the weights, the Show calls correct them as real page counts arrive, and
 * Finish returns the panel to rest. ShowStopping sets a flag that freezes the status text until
 * Start or Finish clears it.
 */
#include "app/RunPanel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <numeric>

namespace quorvel::app {

RunPanel::RunPanel(QWidget* parent) : QWidget(parent) {
    setObjectName("runPanel");
    status_ = new QLabel(this);
    status_->setObjectName("statusLine");
    status_->setTextFormat(Qt::PlainText);
    // A long file name must not widen the window.
    status_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    status_->setMinimumHeight(status_->sizeHint().height());
    bar_ = new QProgressBar(this);
    bar_->setObjectName("progressBar");
    bar_->setTextVisible(false);
    // Not 0 to 0, which Qt draws as a busy indicator that moves without end.
    bar_->setRange(0, 1);
    bar_->setValue(0);
    cancel_ = new QPushButton("Cancel", this);
    cancel_->setObjectName("cancelButton");
    cancel_->setToolTip("Stop after the page being converted; a new PDF keeps the pages written so far, an existing file is left as it was");
    // Within a dialog, Enter must not press Cancel by accident.
    cancel_->setAutoDefault(false);
    cancel_->setEnabled(false);
    // A click is only passed on; the panel shows the stop when ShowStopping is called.
    connect(cancel_, &QPushButton::clicked, this, &RunPanel::cancelRequested);

    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(bar_, 1);
    row->addWidget(cancel_);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(status_);
    layout->addLayout(row);
}

// Unknown counts weigh one page: {0, 3, -1} becomes {1, 3, 1}, a bar of 5. The entry count must be
// set before ShowBar, which takes its maximum from it.
void RunPanel::Start(const std::vector<int>& pages) {
    pages_.clear();
    for (int count : pages) pages_.push_back(std::max(count, 1));
    entries_ = static_cast<int>(pages_.size());
    stopping_ = false;
    cancel_->setText("Cancel");
    cancel_->setEnabled(true);
    status_->setText("Starting…");
    ShowBar(0);
}

// The weights grow but never shrink here, so pages_ holds at least entries_ items and an index
// below entries_ can be used on it. Weights past a lowered count stay stored but no longer add to
// the maximum.
void RunPanel::SetEntryCount(int entries) {
    entries_ = std::max(entries, 0);
    if (static_cast<int>(pages_.size()) < entries_) pages_.resize(entries_, 1);
}

// The entry at index itself is left out; an index past the end gives the sum of all weights.
int RunPanel::PagesBefore(int index) const {
    const int end = std::clamp(index, 0, static_cast<int>(pages_.size()));
    return std::accumulate(pages_.begin(), pages_.begin() + end, 0);
}

void RunPanel::ShowBar(int value) {
    const int maximum = std::max(PagesBefore(entries_), 1);
    // The range comes before the value because QProgressBar ignores a value outside its current
    // range.
    bar_->setRange(0, maximum);
    bar_->setValue(std::clamp(value, 0, maximum));
    emit barMoved(bar_->value(), maximum);
}

void RunPanel::ShowPage(int index, const QString& name, int page, int pages) {
    if (index < 0) return;
    if (index >= entries_) SetEntryCount(index + 1);
    // With weights {1, 1, 1}, index 1, page 4 and pages 10, they become {1, 10, 1}: the bar shows
    // 1 + 4 = 5 of 12 and the text says page 5 of 10. As the maximum grows, the filled share can
    // drop.
    pages_[index] = std::max(pages, 1);
    QString text = QString("Converting %1 of %2: %3").arg(index + 1).arg(entries_).arg(name);
    if (pages > 1) text += QString(" (page %1 of %2)").arg(page + 1).arg(pages);
    if (!stopping_) status_->setText(text);
    ShowBar(PagesBefore(index) + std::max(page, 0));
}

// Changes the weight and the text but leaves the bar alone; a new maximum shows at the next
// ShowBar. With weights {1, 3}, page 0 of entry 1 reads as page 2 of 4.
void RunPanel::ShowReadingText(int index, int page, int pages) {
    if (index < 0) return;
    if (index >= entries_) SetEntryCount(index + 1);
    pages_[index] = std::max(pages, 1);
    const int total = PagesBefore(entries_);
    const int number = PagesBefore(index) + std::max(page, 0) + 1;
    if (!stopping_) status_->setText(QString("Reading text: page %1 of %2").arg(number).arg(std::max(total, number)));
}

void RunPanel::ShowEntriesDone(int done) {
    // After a stop the file being converted ends early, yet the job counts it as done: the bar
    // stays where the stop found it instead of jumping over the pages that were never made.
    if (stopping_ && done > 0) return;
    ShowBar(done <= 0 ? 0 : PagesBefore(done));
}

void RunPanel::ShowStopping() {
    stopping_ = true;
    cancel_->setText("Stopping…");
    cancel_->setEnabled(false);
    status_->setText("Stopping…");
}

// Resets the bar directly, so barMoved is not emitted. The weights stay until the next Start.
void RunPanel::Finish() {
    stopping_ = false;
    cancel_->setText("Cancel");
    cancel_->setEnabled(false);
    status_->clear();
    bar_->setRange(0, 1);
    bar_->setValue(0);
}

QString RunPanel::StatusText() const { return status_->text(); }
int RunPanel::BarValue() const { return bar_->value(); }
int RunPanel::BarMaximum() const { return bar_->maximum(); }

}  // namespace quorvel::app
