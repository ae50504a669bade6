#pragma once
// Dialog units: the dialog's layout is given in units of the dialog font, a quarter of its
// average character width across and an eighth of its height down, so the whole window scales
// with the font it is shown in. The average width is taken the classic way, from the 52 Latin
// letters, rounded.
//
// A substitute font may set some texts wider than the layout planned for; WidenToFit then
// stretches the horizontal unit just enough for them, keeping the arrangement as it is.
#include <QFont>
#include <QRect>

namespace quorvel::app {

class DialogUnits {
public:
    explicit DialogUnits(const QFont& font);
    DialogUnits(double baseX, int baseY) : baseX_(baseX), baseY_(baseY) {}

    double BaseX() const { return baseX_; }
    int BaseY() const { return baseY_; }
    int X(int units) const;  // horizontal units to pixels
    int Y(int units) const;  // vertical units to pixels
    QRect Rect(int left, int top, int width, int height) const;
    QRect Rect(const QRect& units) const { return Rect(units.x(), units.y(), units.width(), units.height()); }

    // Makes `units` horizontal units at least `pixels` wide.
    void WidenToFit(int units, int pixels);

private:
    double baseX_;
    int baseY_;
};

}  // namespace quorvel::app
