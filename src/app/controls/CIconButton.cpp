#include "app/controls/CIconButton.h"

#include <QApplication>
#include <QEnterEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>

namespace quorvel::app {

CIconButton::CIconButton(QWidget* parent) : QPushButton(parent) {
    // No default-button role: Enter in a text field of the dialog must not press a button that
    // once had the focus. Enter on the focused button itself still presses it (keyPressEvent).
    setAutoDefault(false);
    setDefault(false);
}

void CIconButton::keyPressEvent(QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        animateClick();
        event->accept();
        return;
    }
    QPushButton::keyPressEvent(event);
}

void CIconButton::SetIcon(const QIcon& iconIn, const QIcon& iconOut, int width, int height) {
    iconIn_ = iconIn;
    iconOut_ = iconOut.isNull() ? iconIn : iconOut;
    iconWidth_ = width & 0xFF;
    iconHeight_ = height & 0xFF;
    repaint();
}

void CIconButton::SetShowText(bool show) {
    showText_ = show;
    update();
}

void CIconButton::SetAlign(Align align) {
    align_ = align;
    updateGeometry();
    update();
}

void CIconButton::SetFlatFocus(bool draw) {
    flatFocus_ = draw;
    update();
}

void CIconButton::SetPrimary(bool primary) {
    primary_ = primary;
    updateGeometry();
    update();
}

QSize CIconButton::sizeHint() const {
    const QString caption = CaptionToDraw();
    QFont textFont = font();
    textFont.setBold(primary_);
    const QFontMetrics metrics(textFont);
    const int textWidth = caption.isEmpty() ? 0 : metrics.horizontalAdvance(caption);
    const int textHeight = caption.isEmpty() ? 0 : metrics.height();
    constexpr int pad = 6;  // around the contents: edge, focus frame and air
    if (caption.isEmpty()) return QSize(iconWidth_ + 2 * pad, iconHeight_ + 2 * pad);
    if (align_ == Align::Horizontal) {
        return QSize(3 + iconWidth_ + 3 + textWidth + 2 * pad, std::max(iconHeight_, textHeight) + 2 * pad);
    }
    return QSize(std::max(iconWidth_, textWidth) + 2 * pad, iconHeight_ + textHeight + 2 * pad);
}

QString CIconButton::CaptionToDraw() const {
    if (!showText_) return QString();
    QString caption = text();
    // The mnemonic marker is not drawn; "&&" stands for one ampersand.
    caption.replace("&&", QString(QChar(0xE000)));
    caption.remove('&');
    caption.replace(QChar(0xE000), '&');
    return caption;
}

QPoint CIconButton::IconPosition() const {
    const QRect r = rect();
    const int left = r.left(), top = r.top();
    const int right = r.left() + r.width(), bottom = r.top() + r.height();  // exclusive
    const bool withText = !CaptionToDraw().isEmpty();
    int x, y;
    if (align_ == Align::Horizontal) {
        x = withText ? left + 3 : left + (right - iconWidth_ - left) / 2;
        y = top + (bottom - iconHeight_ - top) / 2;
    } else {
        x = left + (right - iconWidth_ - left) / 2;
        y = withText ? top : top + (bottom - iconHeight_ - top) / 2;
    }
    if (isDown()) return QPoint(x + 1, y + 1);
    return QPoint(x, y);
}

void CIconButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QPalette& pal = palette();
    const QRect r = rect();
    const int left = r.left(), top = r.top();
    const int right = r.left() + r.width(), bottom = r.top() + r.height();  // exclusive
    const bool pressed = isDown();
    const bool lit = (hover_ && isEnabled()) || pressed;

    // The face is the window's own background, whatever lies beneath (a group box's frame
    // included), so nothing is filled; a primary button is filled with the selection colour.
    if (primary_) {
        QColor face = pal.color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::Highlight);
        if (!isEnabled()) face = pal.color(QPalette::Disabled, QPalette::Button);
        else if (lit) face = face.lighter(112);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(face.darker(130));
        painter.setBrush(face);
        painter.drawRoundedRect(QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
        painter.setRenderHint(QPainter::Antialiasing, false);
    }

    if (drawBorder_ && (pressed || lit) && !primary_) {
        const QColor shadow = pal.color(QPalette::Dark);
        const QColor light = pal.color(QPalette::Light);
        const QColor topLeft = pressed ? shadow : light;
        const QColor bottomRight = pressed ? light : shadow;
        // Left column and top row first, then the bottom row and right column over them.
        painter.fillRect(QRect(left, top, 1, bottom - top), topLeft);
        painter.fillRect(QRect(left, top, right - left, 1), topLeft);
        painter.fillRect(QRect(left, bottom - 1, right - 1 - left, 1), bottomRight);
        painter.fillRect(QRect(right - 1, top, 1, bottom - top), bottomRight);
    }

    const QString caption = CaptionToDraw();
    QRect textArea = r;
    if (!iconIn_.isNull()) {
        const QIcon& icon = lit ? iconIn_ : iconOut_;
        const QIcon::Mode mode = isEnabled() ? QIcon::Normal : QIcon::Disabled;
        const QPixmap pixmap = icon.pixmap(QSize(iconWidth_, iconHeight_), devicePixelRatioF(), mode);
        painter.drawPixmap(QRect(IconPosition(), QSize(iconWidth_, iconHeight_)), pixmap);
        if (!caption.isEmpty()) {
            if (align_ == Align::Horizontal) textArea.setLeft(left + 3 + iconWidth_ + 3);
            else textArea.setTop(top + iconHeight_);
        }
    }

    if (!caption.isEmpty()) {
        if (pressed) textArea.translate(1, 1);
        const QPalette::ColorRole role = primary_ && isEnabled() ? QPalette::HighlightedText : QPalette::ButtonText;
        painter.setPen(pal.color(isEnabled() ? QPalette::Active : QPalette::Disabled, role));
        if (primary_) {
            QFont bold = painter.font();
            bold.setBold(true);
            painter.setFont(bold);
        }
        painter.drawText(textArea, Qt::AlignCenter | Qt::TextSingleLine, caption);
    }

    if (hasFocus() && (!flat_ || flatFocus_)) {
        // A solid frame two pixels wide, in the selection colour (the text colour on a primary
        // button, which is filled with the selection colour): a dotted frame was hard to see.
        QPen pen(pal.color(primary_ ? QPalette::HighlightedText : QPalette::Highlight));
        pen.setWidth(2);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(QRectF(r).adjusted(2, 2, -2, -2));
    }
}

void CIconButton::SetHover(bool hover) {
    if (hover_ == hover) return;
    hover_ = hover;
    update();
}

void CIconButton::enterEvent(QEnterEvent* event) {
    QPushButton::enterEvent(event);
    if (!flat_ || !isEnabled()) return;
    // A drag that enters the button with the left button held does not light it up.
    if ((QApplication::mouseButtons() & Qt::LeftButton) && !hover_) return;
    SetHover(true);
}

void CIconButton::leaveEvent(QEvent* event) {
    QPushButton::leaveEvent(event);
    if (flat_) SetHover(false);
}

void CIconButton::focusOutEvent(QFocusEvent* event) {
    QPushButton::focusOutEvent(event);
    if (flat_) SetHover(false);
}

void CIconButton::changeEvent(QEvent* event) {
    QPushButton::changeEvent(event);
    if (event->type() == QEvent::EnabledChange && !isEnabled()) SetHover(false);
}

}  // namespace quorvel::app
