#pragma once
// A flat push button that shows an icon and, unless hidden, its caption. Under the mouse it gets
// a raised 1-pixel edge, while pressed a sunken one with the icon moved one pixel right and down;
// a disabled button draws its icon greyed. A hidden caption still carries the keyboard mnemonic,
// so Alt+letter presses the button although no text is drawn. A primary button (the window's
// main command) is filled with the selection colour so it stands out from its neighbours; with
// flat focus on, the keyboard focus is drawn as a solid frame in the selection colour.
//
// The icon's position uses the placement size given to SetIcon, not the picture's: centred in
// the button when there is no text (a 32 x 32 icon on a 48-pixel-wide button sits at x = 8), or
// 3 pixels from the left with the text beside it.
#include <QColor>
#include <QIcon>
#include <QPushButton>

namespace quorvel::app {

class CIconButton : public QPushButton {
    Q_OBJECT
public:
    enum class Align { Horizontal = 0, Vertical = 1 };

    explicit CIconButton(QWidget* parent = nullptr);

    // `iconIn` is drawn while the button is hovered or pressed, `iconOut` otherwise (the same
    // icon when `iconOut` is null). Width and height place the icon.
    void SetIcon(const QIcon& iconIn, const QIcon& iconOut, int width, int height);
    void SetShowText(bool show);
    void SetAlign(Align align);
    void SetFlatFocus(bool draw);
    void SetPrimary(bool primary);
    bool IsPrimary() const { return primary_; }

    // Room for the icon and the caption as they are drawn.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    bool IsHovered() const { return hover_; }
    int IconWidth() const { return iconWidth_; }
    int IconHeight() const { return iconHeight_; }
    // Top-left corner of the icon in the current state.
    QPoint IconPosition() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void SetHover(bool hover);
    QString CaptionToDraw() const;

    Align align_ = Align::Horizontal;
    bool showText_ = true;
    bool drawBorder_ = true;
    bool flat_ = true;
    bool hover_ = false;
    bool flatFocus_ = false;
    bool primary_ = false;
    QIcon iconIn_;
    QIcon iconOut_;
    int iconWidth_ = 0;
    int iconHeight_ = 0;
};

}  // namespace quorvel::app
