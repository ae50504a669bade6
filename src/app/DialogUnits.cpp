/*
 * Converts layout units to whole pixels from two base sizes; stretching the horizontal base
 * changes every later horizontal conversion.
 */
#include "app/DialogUnits.h"

#include <QFontMetrics>
#include <cmath>

namespace quorvel::app {

DialogUnits::DialogUnits(const QFont& font) {
    const QFontMetrics metrics(font);
    const int letters = metrics.horizontalAdvance("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    // Whole-number arithmetic with halves going up: 338 pixels give 13, and (13 + 1) / 2 makes 7.
    baseX_ = (letters / 26 + 1) / 2;
    baseY_ = metrics.height();
}

// Rounded to the nearest pixel, halves upward (inputs are never negative).
int DialogUnits::X(int units) const { return static_cast<int>(std::floor(units * baseX_ / 4.0 + 0.5)); }
int DialogUnits::Y(int units) const { return (2 * units * baseY_ + 8) / 16; }

QRect DialogUnits::Rect(int left, int top, int width, int height) const {
    return QRect(X(left), Y(top), X(width), Y(height));
}

void DialogUnits::WidenToFit(int units, int pixels) {
    if (units <= 0 || X(units) >= pixels) return;
    // Rounded up to a hundredth, so the width is reached: 30 units for 50 pixels give 6.67.
    baseX_ = std::ceil(4.0 * pixels / units * 100.0) / 100.0;
}

}  // namespace quorvel::app
