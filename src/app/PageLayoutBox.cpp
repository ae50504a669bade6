#include "app/PageLayoutBox.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLabel>

#include "pdf/PageLayoutText.h"

namespace quorvel::app {

namespace {

constexpr double kMmPerPoint = 25.4 / 72;

}  // namespace

PageLayoutBox::PageLayoutBox(QWidget* parent) : QWidget(parent) {
    setObjectName("pageLayoutBox");
    pageSize_ = new QComboBox(this);
    pageSize_->setObjectName("pageSizeCombo");
    pageSize_->addItem(tr("Image size"), QString());
    for (const PageLayoutText::PaperSize& paper : PageLayoutText::PaperSizes()) {
        pageSize_->addItem(QString::fromUtf8(paper.name), QString::fromUtf8(paper.name));
    }
    pageSize_->setToolTip(tr("Image size: each page is as large as its image. A paper size gives every page that size."));

    fit_ = new QComboBox(this);
    fit_->setObjectName("pageFitCombo");
    fit_->setToolTip(tr("Fit: the whole image, as large as fits. Fill: covers the page, edges cut. Stretch: to the "
                        "page's shape. Shrink only: large images made smaller, small ones kept."));
    fit_->addItem(tr("Fit"), QString(PageLayoutText::FitName(PageFit::Into)));
    fit_->addItem(tr("Fill"), QString(PageLayoutText::FitName(PageFit::Fill)));
    fit_->addItem(tr("Stretch"), QString(PageLayoutText::FitName(PageFit::Exact)));
    fit_->addItem(tr("Shrink only"), QString(PageLayoutText::FitName(PageFit::Shrink)));

    // Narrow boxes: the window's option groups stand beside this one.
    for (QComboBox* box : {pageSize_, fit_}) {
        box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        box->setMinimumContentsLength(8);
    }

    margin_ = new QDoubleSpinBox(this);
    margin_->setObjectName("pageMarginSpin");
    margin_->setRange(0, 100);
    margin_->setDecimals(1);
    margin_->setSuffix(tr(" mm"));
    margin_->setToolTip(tr("Empty border on every side; the image is centred in the area left"));

    autoOrient_ = new QCheckBox(tr("Turn with image"), this);
    autoOrient_->setObjectName("autoOrientCheck");
    autoOrient_->setToolTip(tr("Turn each page to its image: a landscape image gets a landscape page"));

    auto* form = new QFormLayout(this);
    form->setContentsMargins(0, 0, 0, 0);
    form->setRowWrapPolicy(QFormLayout::DontWrapRows);  // the same height at any width
    auto* sizeLabel = new QLabel(tr("Si&ze"), this);
    sizeLabel->setBuddy(pageSize_);
    form->addRow(sizeLabel, pageSize_);
    form->addRow(QString(), autoOrient_);
    auto* fitLabel = new QLabel(tr("F&it"), this);
    fitLabel->setBuddy(fit_);
    form->addRow(fitLabel, fit_);
    auto* marginLabel = new QLabel(tr("Mar&gin"), this);
    marginLabel->setBuddy(margin_);
    form->addRow(marginLabel, margin_);

    connect(pageSize_, &QComboBox::currentIndexChanged, this, [this] { UpdateEnabled(); });
    UpdateEnabled();
}

void PageLayoutBox::UpdateEnabled() {
    // Fit and turning only mean something on a page of a chosen size.
    const bool sized = !pageSize_->currentData().toString().isEmpty();
    fit_->setEnabled(sized);
    autoOrient_->setEnabled(sized);
}

void PageLayoutBox::SetValues(const PageLayoutValues& values) {
    int index = pageSize_->findData(values.pageSize, Qt::UserRole, Qt::MatchFixedString);
    if (index < 0) {
        // A size of the user's own (typed into the settings file): kept and offered as it is.
        pageSize_->addItem(values.pageSize, values.pageSize);
        index = pageSize_->count() - 1;
    }
    pageSize_->setCurrentIndex(index);
    const int fit = fit_->findData(values.fit.toLower());
    fit_->setCurrentIndex(fit < 0 ? 0 : fit);
    double points = 0;
    std::string error;
    if (PageLayoutText::ReadLength(values.margin.toStdString(), points, error)) margin_->setValue(points * kMmPerPoint);
    else margin_->setValue(0);
    autoOrient_->setChecked(values.autoOrient != 0);
    UpdateEnabled();
}

PageLayoutValues PageLayoutBox::Values() const {
    PageLayoutValues values;
    values.pageSize = pageSize_->currentData().toString();
    values.fit = fit_->currentData().toString();
    values.margin = QString::number(margin_->value(), 'g', 6) + "mm";
    values.autoOrient = autoOrient_->isChecked() ? 1 : 0;
    return values;
}

bool PageLayoutBox::MakeLayout(const PageLayoutValues& values, PageLayout& layout, std::string& error) {
    PageLayout made;
    if (!values.pageSize.isEmpty() &&
        !PageLayoutText::ReadPageSize(values.pageSize.toStdString(), made.pageWidth, made.pageHeight, error)) {
        return false;
    }
    if (!values.fit.isEmpty() && !PageLayoutText::ReadFit(values.fit.toStdString(), made.fit)) {
        // Made in a string of its own by appending, then moved: writing into `error` in place, or
        // "\"" + text (an insert at the front), draws a false -Wrestrict warning (overlapping
        // copies) from GCC 12 in optimised builds.
        std::string message = "\"";
        message += values.fit.toStdString();
        message += "\" is not a way to fit an image";
        error = std::move(message);
        return false;
    }
    if (!values.margin.isEmpty() && !PageLayoutText::ReadMargins(values.margin.toStdString(), made.margins, error)) {
        return false;
    }
    if (values.autoOrient && made.HasPageSize()) made.orientation = PageOrientation::Auto;
    if (!made.HasPageSize()) made.fit = PageFit::Into;
    if (!made.Check(error)) return false;
    layout = made;
    return true;
}

}  // namespace quorvel::app
