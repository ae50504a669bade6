// The icon button, rendered to an image: where the icon sits, the pressed offset, the edges
// under the mouse and while pressed, and the disabled look.
#include <QCoreApplication>
#include <QEnterEvent>
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include "app/controls/CIconButton.h"

namespace quorvel::test {
namespace {

const QColor kIconColour(255, 0, 0);
const QColor kBackground(0, 0, 255);

QIcon SolidIcon(int size) {
    QPixmap pixmap(size, size);
    pixmap.fill(kIconColour);
    return QIcon(pixmap);
}

QImage Render(app::CIconButton& button) {
    QImage image(button.size(), QImage::Format_RGB32);
    image.fill(kBackground);
    button.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// Bounding box of the pixels in the icon's colour.
QRect IconBox(const QImage& image) {
    QRect box;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixelColor(x, y) == kIconColour) box |= QRect(x, y, 1, 1);
        }
    }
    return box;
}

struct PlacementCase {
    int width, height, iconSize;
    QPoint expected;
};

TEST(IconButtonTest, IconIsCentredByItsPlacementSizeAndMovesOnePixelWhenPressed) {
    const PlacementCase cases[] = {
        {48, 48, 32, {8, 8}},   // a main command button
        {48, 60, 32, {8, 14}},  // the same button in a taller font
        {24, 24, 16, {4, 4}},   // a small button
        {25, 27, 16, {4, 5}},   // odd sizes: halves are dropped
    };
    for (const PlacementCase& c : cases) {
        app::CIconButton button;
        button.setText("&Build PDF");
        button.SetShowText(false);
        button.SetIcon(SolidIcon(c.iconSize), QIcon(), c.iconSize, c.iconSize);
        button.resize(c.width, c.height);
        EXPECT_EQ(IconBox(Render(button)), QRect(c.expected, QSize(c.iconSize, c.iconSize))) << c.width;
        button.setDown(true);
        EXPECT_EQ(IconBox(Render(button)), QRect(c.expected + QPoint(1, 1), QSize(c.iconSize, c.iconSize)))
            << c.width;
    }
}

TEST(IconButtonTest, ShownTextPutsTheIconThreePixelsFromTheLeft) {
    app::CIconButton button;
    button.setText("Go");
    button.SetIcon(SolidIcon(16), QIcon(), 16, 16);
    button.resize(80, 24);
    EXPECT_EQ(IconBox(Render(button)).topLeft(), QPoint(3, 4));
}

TEST(IconButtonTest, EdgesShowHoverAndPress) {
    app::CIconButton button;
    button.SetShowText(false);
    button.SetIcon(SolidIcon(16), QIcon(), 16, 16);
    button.resize(30, 30);
    const QRgb light = button.palette().color(QPalette::Light).rgb();
    const QRgb dark = button.palette().color(QPalette::Dark).rgb();
    ASSERT_NE(light, dark);

    // Plain: no edge at all.
    QImage image = Render(button);
    EXPECT_EQ(image.pixelColor(0, 10), kBackground);
    EXPECT_EQ(image.pixelColor(29, 10), kBackground);

    // Under the mouse: raised (light left and top, dark right and bottom).
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QCoreApplication::sendEvent(&button, &enter);
    ASSERT_TRUE(button.IsHovered());
    image = Render(button);
    EXPECT_EQ(image.pixelColor(0, 10).rgb(), light);
    EXPECT_EQ(image.pixelColor(10, 0).rgb(), light);
    EXPECT_EQ(image.pixelColor(29, 10).rgb(), dark);
    EXPECT_EQ(image.pixelColor(10, 29).rgb(), dark);
    // The bottom-and-right stroke is drawn last and owns the two shared corners.
    EXPECT_EQ(image.pixelColor(0, 29).rgb(), dark);
    EXPECT_EQ(image.pixelColor(29, 0).rgb(), dark);

    // Pressed: sunken.
    button.setDown(true);
    image = Render(button);
    EXPECT_EQ(image.pixelColor(0, 10).rgb(), dark);
    EXPECT_EQ(image.pixelColor(10, 0).rgb(), dark);
    EXPECT_EQ(image.pixelColor(29, 10).rgb(), light);
    EXPECT_EQ(image.pixelColor(10, 29).rgb(), light);

    // Leaving takes the edge away.
    button.setDown(false);
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&button, &leave);
    EXPECT_FALSE(button.IsHovered());
    EXPECT_EQ(Render(button).pixelColor(0, 10), kBackground);
}

TEST(IconButtonTest, ADisabledButtonIsNotRaisedAndGreysItsIcon) {
    app::CIconButton button;
    button.SetShowText(false);
    button.SetIcon(SolidIcon(16), QIcon(), 16, 16);
    button.resize(24, 24);
    button.setEnabled(false);
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QCoreApplication::sendEvent(&button, &enter);
    EXPECT_FALSE(button.IsHovered());
    const QImage image = Render(button);
    EXPECT_EQ(image.pixelColor(0, 10), kBackground);
    EXPECT_TRUE(IconBox(image).isNull());  // no pixel keeps the icon's colour
    const QColor centre = image.pixelColor(12, 12);
    EXPECT_NE(centre, kBackground);
    EXPECT_LT(std::abs(centre.red() - centre.green()) + std::abs(centre.green() - centre.blue()), 60);
}

}  // namespace
}  // namespace quorvel::test
