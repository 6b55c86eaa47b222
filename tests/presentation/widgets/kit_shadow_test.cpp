#include "presentation/widgets/kit_painting.h"

#include "config/theme/app_colors.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QGraphicsDropShadowEffect>
#include <QImage>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QWidget>

#include <memory>

namespace korvane {
namespace {

// A card as the kit paints one, counting the paints that went to a pixmap of its own.
class Card : public QWidget
{
public:
    using QWidget::QWidget;
    int offscreenPaints = 0;
    QColor fill = Qt::white;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        // A paint that lands on anything smaller than the window's backing store went to a
        // pixmap of the card alone.
        if (painter.paintEngine()->paintDevice()->width() < window()->width())
            ++offscreenPaints;
        KitPainting::roundedBox(painter, rect(), 12, fill);
    }
};

struct Scene
{
    std::unique_ptr<QWidget> page = std::make_unique<QWidget>();
    Card *card = new Card(page.get());

    Scene()
    {
        page->resize(420, 320);
        page->setAutoFillBackground(true);
        QPalette palette = page->palette();
        palette.setColor(QPalette::Window, QColor(0xF2, 0xF4, 0xF3));
        page->setPalette(palette);
        card->setGeometry(60, 50, 240, 140);
        page->show();
        test::processEvents();
    }
};

int largestDifference(const QImage &a, const QImage &b)
{
    int worst = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QColor p = a.pixelColor(x, y), q = b.pixelColor(x, y);
            worst = std::max({ worst,
                               std::abs(p.red() - q.red()),
                               std::abs(p.green() - q.green()),
                               std::abs(p.blue() - q.blue()) });
        }
    return worst;
}

TEST(KitShadowTest, RepaintsAtOneSizeDrawTheCardDirectlyAndOnlyANewSizeRendersItOffscreen)
{
    Scene scene;
    KitPainting::addShadow(scene.card, 24, 12, 0.14);
    test::processEvents();
    scene.card->offscreenPaints = 0;

    for (int i = 0; i < 5; ++i) {
        scene.card->fill = i % 2 ? Qt::white : QColor(0xFA, 0xFA, 0xF5);
        scene.card->update();
        test::processEvents();
    }
    EXPECT_EQ(scene.card->offscreenPaints, 0);

    scene.card->resize(280, 180);
    test::processEvents();
    scene.card->update();
    test::processEvents();
    EXPECT_EQ(scene.card->offscreenPaints, 1);
}

// Each case: the card's size before and after, and whether it moved; the shadow must look as Qt's
// stock drop shadow does with the same blur, offset and colour, at both sizes.
TEST(KitShadowTest, TheShadowLooksAsQtsOwnAndFollowsTheCardsSize)
{
    struct Case
    {
        QRect before;
        QRect after;
    };
    const Case cases[] = {
        { QRect(60, 50, 240, 140), QRect(60, 50, 240, 140) },
        { QRect(60, 50, 240, 140), QRect(40, 30, 300, 200) },
        { QRect(60, 50, 240, 140), QRect(90, 80, 160, 90) },
    };
    for (const Case &c : cases) {
        Scene ours, stock;
        ours.card->setGeometry(c.before);
        stock.card->setGeometry(c.before);
        KitPainting::addShadow(ours.card, 24, 12, 0.14);
        auto *qtShadow = new QGraphicsDropShadowEffect(stock.card);
        qtShadow->setBlurRadius(24);
        qtShadow->setOffset(0, 12);
        qtShadow->setColor(AppColors::withOpacity(AppColors::ink, 0.14));
        stock.card->setGraphicsEffect(qtShadow);
        test::processEvents();
        EXPECT_LE(largestDifference(ours.page->grab().toImage(), stock.page->grab().toImage()), 3)
                << "before, " << c.before.width() << "x" << c.before.height();

        ours.card->setGeometry(c.after);
        stock.card->setGeometry(c.after);
        test::processEvents();
        const QImage mine = ours.page->grab().toImage();
        EXPECT_LE(largestDifference(mine, stock.page->grab().toImage()), 3)
                << "after, " << c.after.width() << "x" << c.after.height();
        // Under the card's bottom edge the shadow is plainly there.
        const QColor below = mine.pixelColor(c.after.center().x(), c.after.bottom() + 8);
        EXPECT_LT(below.red(), 0xF2 - 8);
    }
}

} // namespace
} // namespace korvane
