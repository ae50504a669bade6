#include "app/PageLayoutBox.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLabel>
#include <algorithm>
#include <utility>

#include "pdf/PageLayoutText.h"

namespace quorvel::app {

namespace {

constexpr double kMmPerPoint = 25.4 / 72;
constexpr double kLargestMarginMm = 100;

}  // namespace

// A number box that lets a value above its maximum be typed whole ("150" stays "150" instead of
// the last digit being refused, which would leave "15"); when the editing ends such a value
// becomes the maximum and Exceeded() tells what was typed, so the box can say its limit.
class MarginSpinBox : public QDoubleSpinBox {
public:
    using QDoubleSpinBox::QDoubleSpinBox;

    QValidator::State validate(QString& text, int& position) const override {
        const QValidator::State state = QDoubleSpinBox::validate(text, position);
        if (state != QValidator::Invalid) return state;
        bool number = false;
        const double typed = Typed(text, number);
        return number && typed > maximum() ? QValidator::Intermediate : state;
    }

    void fixup(QString& text) const override {
        bool number = false;
        const double typed = Typed(text, number);
        if (number && typed > maximum()) {
            exceeded_ = typed;
            text = textFromValue(maximum()) + suffix();
            return;
        }
        QDoubleSpinBox::fixup(text);
    }

    // The value above the maximum typed last (0 when none), and forgets it.
    double TakeExceeded() { return std::exchange(exceeded_, 0.0); }

private:
    double Typed(QString text, bool& number) const {
        text = text.trimmed();
        if (!suffix().isEmpty() && text.endsWith(suffix().trimmed())) text.chop(suffix().trimmed().size());
        return locale().toDouble(text.trimmed(), &number);
    }

    mutable double exceeded_ = 0;
};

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

    auto* margin = new MarginSpinBox(this);
    margin_ = margin;
    margin_->setObjectName("pageMarginSpin");
    margin_->setRange(0, kLargestMarginMm);
    margin_->setDecimals(1);
    margin_->setSuffix(tr(" mm"));
    margin_->setToolTip(tr("Empty border on every side, 0 to %1 mm; the image is centred in the area left")
                            .arg(kLargestMarginMm));
    marginLimit_ = new QLabel(this);
    marginLimit_->setObjectName("marginLimitLabel");
    // Its line is kept while it is hidden: the note appearing must not move the controls below
    // it while the user is clicking. One line, never widening the box; the tooltip has it all.
    QSizePolicy keep(QSizePolicy::Ignored, QSizePolicy::Fixed);
    keep.setRetainSizeWhenHidden(true);
    marginLimit_->setSizePolicy(keep);
    marginLimit_->setFixedHeight(marginLimit_->fontMetrics().lineSpacing());
    marginLimit_->setVisible(false);
    connect(margin_, &QDoubleSpinBox::editingFinished, this, [this, margin] {
        const double typed = margin->TakeExceeded();
        if (typed > 0) {
            marginLimit_->setText(tr("At most %1 mm (%2 was typed).").arg(kLargestMarginMm).arg(locale().toString(typed)));
            marginLimit_->setToolTip(marginLimit_->text());
        }
        marginLimit_->setVisible(typed > 0);
    });
    connect(margin_, &QDoubleSpinBox::valueChanged, this, [this] {
        if (!margin_->hasFocus()) return;
        marginLimit_->setVisible(false);
    });

    autoOrient_ = new QCheckBox(tr("Auto landscape"), this);
    autoOrient_->setObjectName("autoOrientCheck");
    autoOrient_->setToolTip(tr("With a paper size: a wide image gets a landscape page, a tall one a portrait page"));

    auto* form = new QFormLayout(this);
    form->setContentsMargins(0, 0, 0, 0);
    form->setRowWrapPolicy(QFormLayout::DontWrapRows);  // the same height at any width
    auto* sizeLabel = new QLabel(tr("Si&ze"), this);
    sizeLabel->setBuddy(pageSize_);
    form->addRow(sizeLabel, pageSize_);
    form->addRow(QString(), autoOrient_);
    auto* fitLabel = new QLabel(tr("Sca&le"), this);
    fitLabel->setBuddy(fit_);
    form->addRow(fitLabel, fit_);
    auto* marginLabel = new QLabel(tr("Mar&gin"), this);
    marginLabel->setBuddy(margin_);
    form->addRow(marginLabel, margin_);
    form->addRow(QString(), marginLimit_);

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
    if (made.HasPageSize()) {
        // The window speaks millimetres: a margin that leaves no room is said in them, with the
        // largest that would do.
        const double shorter = std::min(made.pageWidth, made.pageHeight);
        const PageMargins& m = made.margins;
        const double margin = m.left;
        const bool uniform = m.right == margin && m.top == margin && m.bottom == margin;
        if (uniform && 2 * margin >= shorter) {
            const auto mm = [](double points) { return QString::number(points * kMmPerPoint, 'f', 1); };
            error = QString("a margin of %1 mm leaves no room on the page (%2, %3 × %4 mm): it must be less than %5 mm")
                        .arg(mm(margin), values.pageSize, mm(made.pageWidth), mm(made.pageHeight), mm(shorter / 2))
                        .toStdString();
            return false;
        }
    }
    if (!made.Check(error)) return false;
    layout = made;
    return true;
}

}  // namespace quorvel::app
