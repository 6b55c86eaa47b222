#include "presentation/widgets/kit_form.h"
#include "support/test_support.h"
#include "support/widget_events.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>

namespace korvane {
namespace {

using test::wheelDown;

// A tall form in a short scrolling window: `rows` rows of two fields each.
struct TallForm
{
    explicit TallForm(int rows = 30)
    {
        auto *body = new QWidget;
        auto *grid = new QGridLayout(body);
        for (int row = 0; row < rows; ++row) {
            for (int column = 0; column < 2; ++column) {
                auto *field = new QLineEdit;
                grid->addWidget(field, row, column);
                fields.append(field);
            }
        }
        scroll.setWidget(body);
        scroll.setWidgetResizable(true);
        scroll.resize(400, 300);
        scroll.show();
        test::processEvents();
    }

    bool inView(QWidget *widget) const
    {
        const QRect shown(widget->mapTo(scroll.viewport(), QPoint()), widget->size());
        return scroll.viewport()->rect().contains(shown);
    }

    QScrollArea scroll;
    QList<QLineEdit *> fields;
};

TEST(KitFormTest, TheFirstShownFailedFieldInReadingOrderIsScrolledToAndFocused)
{
    TallForm form;
    form.scroll.activateWindow();
    QLineEdit *right = form.fields.at(41); // row 20, right
    QLineEdit *left = form.fields.at(40); // row 20, left
    QLineEdit *hidden = form.fields.at(20);
    QLineEdit *later = form.fields.at(55);
    for (QLineEdit *f : { later, right, left, hidden })
        KitForm::setInvalid(f, true);
    hidden->hide();
    ASSERT_FALSE(form.inView(left));

    EXPECT_EQ(KitForm::revealFirstInvalid(&form.scroll), left);
    EXPECT_TRUE(form.inView(left));
    EXPECT_EQ(QApplication::focusWidget(), left);
    EXPECT_TRUE(KitForm::isInvalid(left));

    for (QLineEdit *f : { later, right, left })
        KitForm::setInvalid(f, false);
    EXPECT_EQ(KitForm::revealFirstInvalid(&form.scroll), nullptr) << "a hidden field is skipped";
}

TEST(KitWheelTest, OverAScrollingFormTheWheelScrollsItFocusedOrNotElseOnlyAFocusedValueTurns)
{
    struct Case
    {
        const char *kind;
        std::function<QWidget *()> make;
        std::function<int(QWidget *)> value;
    };
    const Case cases[] = {
        { "combo box",
          [] {
              auto *box = new QComboBox;
              box->addItems({ "Adet", "Koli", "Paket" });
              return box;
          },
          [](QWidget *w) {
              return static_cast<QComboBox *>(w)->currentIndex();
          } },
        { "spin box",
          [] {
              auto *box = new QSpinBox;
              box->setValue(50);
              return box;
          },
          [](QWidget *w) {
              return static_cast<QSpinBox *>(w)->value();
          } },
        { "slider",
          [] {
              auto *slider = new QSlider(Qt::Horizontal);
              slider->setValue(50);
              return slider;
          },
          [](QWidget *w) {
              return static_cast<QSlider *>(w)->value();
          } },
    };
    for (const Case &c : cases) {
        TallForm form;
        form.scroll.activateWindow();
        QWidget *widget = c.make();
        form.scroll.widget()->layout()->addWidget(widget);
        test::processEvents();
        form.scroll.ensureWidgetVisible(form.fields.at(0));
        const int before = c.value(widget);
        QScrollBar *bar = form.scroll.verticalScrollBar();
        EXPECT_NE(widget->focusPolicy(), Qt::WheelFocus) << c.kind;

        EXPECT_TRUE(wheelDown(widget)) << c.kind << ": the form took it";
        EXPECT_EQ(c.value(widget), before) << c.kind;
        EXPECT_GT(bar->value(), 0) << c.kind;
        EXPECT_FALSE(widget->hasFocus()) << c.kind << ": the wheel gives no focus";

        // Chosen a moment ago, it still has the focus when the scrolling page brings it under
        // the pointer.
        widget->setFocus();
        ASSERT_TRUE(widget->hasFocus()) << c.kind;
        const int scrolled = bar->value();
        EXPECT_TRUE(wheelDown(widget)) << c.kind;
        EXPECT_EQ(c.value(widget), before) << c.kind << ": focused, it stays too";
        EXPECT_GT(bar->value(), scrolled) << c.kind;

        // In a form with nothing to scroll the focused one turns, the unfocused one does not.
        TallForm fits(1);
        fits.scroll.activateWindow();
        QWidget *alone = c.make();
        fits.scroll.widget()->layout()->addWidget(alone);
        test::processEvents();
        ASSERT_EQ(fits.scroll.verticalScrollBar()->maximum(), 0) << c.kind;
        wheelDown(alone);
        EXPECT_EQ(c.value(alone), before) << c.kind;
        alone->setFocus();
        wheelDown(alone);
        EXPECT_NE(c.value(alone), before) << c.kind << ": focused with nothing to scroll, it turns";
    }
    // A scroll bar is no value widget: it keeps its wheel.
    TallForm form;
    EXPECT_TRUE(wheelDown(form.scroll.verticalScrollBar()));
    EXPECT_GT(form.scroll.verticalScrollBar()->value(), 0);
}

} // namespace
} // namespace korvane
