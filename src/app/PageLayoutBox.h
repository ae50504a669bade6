#pragma once
// The window's page layout choices: the page size (Image size, A3, A4, A5, Letter, Legal), how
// the image is scaled onto the page, a margin in millimetres (0 to 100; a larger value typed is
// taken as 100 and the box says so) and whether pages turn with their image. The
// values are the texts the settings keep and the CLI reads ("A4", "into", "10mm"), so both
// front ends read them through the same core function.
#include <QString>
#include <QWidget>
#include <string>

#include "pdf/PageLayout.h"

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;

namespace quorvel::app {

struct PageLayoutValues {
    QString pageSize;     // empty: each page the image's own size; else a paper name or WxH
    QString fit = "into";
    QString margin = "0mm";
    int autoOrient = 0;   // 0 or 1
};

class PageLayoutBox : public QWidget {
    Q_OBJECT
public:
    explicit PageLayoutBox(QWidget* parent = nullptr);

    void SetValues(const PageLayoutValues& values);
    PageLayoutValues Values() const;

    // The layout the values ask for; false with a sentence for the user when they cannot make a
    // page (a margin that leaves no room, a stored size that is not one).
    static bool MakeLayout(const PageLayoutValues& values, PageLayout& layout, std::string& error);

    QComboBox* PageSizeCombo() const { return pageSize_; }
    QComboBox* FitCombo() const { return fit_; }
    QDoubleSpinBox* MarginSpin() const { return margin_; }
    QCheckBox* AutoOrientCheck() const { return autoOrient_; }
    // Says the margin's limit after a larger value was typed (hidden otherwise).
    QLabel* MarginLimitLabel() const { return marginLimit_; }

private:
    void UpdateEnabled();

    QComboBox* pageSize_ = nullptr;
    QComboBox* fit_ = nullptr;
    QDoubleSpinBox* margin_ = nullptr;
    QCheckBox* autoOrient_ = nullptr;
    QLabel* marginLimit_ = nullptr;
};

}  // namespace quorvel::app
