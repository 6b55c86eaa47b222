/*
 * Builds the widgets of a one-record page and keeps no state of its own. The column that addBody
 * returns ties the calls together: clear empties it, and the three show functions append to it
 * without emptying it first, so clear has to come before them.
 */
#include "presentation/pages/detail_screen.h"

#include "presentation/widgets/circular_progress.h"
#include "presentation/widgets/kit_text.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>

namespace korvane {

namespace {

// The equal stretches above and below split the spare height, which holds the widget in the middle
// only while the body has nothing else in it.
void detailScreenCentred(QVBoxLayout *body, QWidget *widget)
{
    body->addStretch();
    body->addWidget(widget, 0, Qt::AlignCenter);
    body->addStretch();
}

} // namespace

QHBoxLayout *
DetailScreen::topBar(QWidget *leading, QLabel *title, const QMargins &margins, int spacing)
{
    auto *bar = new QHBoxLayout;
    bar->setContentsMargins(margins);
    if (spacing >= 0)
        bar->setSpacing(spacing);
    if (leading)
        bar->addWidget(leading);
    bar->addWidget(title, 1);
    return bar;
}

QVBoxLayout *
DetailScreen::addBody(QVBoxLayout *root, QWidget *page, QWidget *content, const QMargins &margins)
{
    auto *scroll = new QScrollArea(page);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // The layout goes onto the content before setWidget, because a QScrollArea does not show a
    // widget whose layout is added later.
    auto *body = new QVBoxLayout(content);
    body->setContentsMargins(margins);
    body->setSpacing(12);
    scroll->setWidget(content);
    root->addWidget(scroll, 1);
    return body;
}

void DetailScreen::clear(QVBoxLayout *body)
{
    // takeAt returns null once the body is empty, which ends the loop. A stretch has no widget,
    // and deleting null does nothing.
    while (QLayoutItem *item = body->takeAt(0)) {
        delete item->widget();
        delete item;
    }
}

void DetailScreen::showLoading(QVBoxLayout *body)
{
    detailScreenCentred(body, new CircularProgress(AppColors::primary, 32));
}

void DetailScreen::showFailure(QVBoxLayout *body, const QString &message)
{
    detailScreenCentred(body,
                        label(QStringLiteral("Hata: ") + message,
                              AppTextStyle::bodyLarge,
                              QStringLiteral("detailMessage"),
                              AppColors::error));
}

void DetailScreen::showMissing(QVBoxLayout *body, const QString &text)
{
    detailScreenCentred(body,
                        label(text, AppTextStyle::bodyLarge, QStringLiteral("detailMessage")));
}

QLabel *DetailScreen::label(const QString &text,
                            AppTextStyle style,
                            const QString &name,
                            const QColor &color)
{
    QLabel *label = KitText::label(text, style);
    if (!name.isEmpty())
        label->setObjectName(name);
    KitText::setColor(label, color);
    return label;
}

QFrame *DetailScreen::card(const QString &name)
{
    auto *card = new QFrame;
    card->setObjectName(name);
    // The rule names the card's id because QLabel is a QFrame too: a bare QFrame selector would
    // draw the border around the labels inside.
    card->setStyleSheet(QStringLiteral("QFrame#%1 { background: white; border: 1px solid %2; "
                                       "border-radius: 14px; }")
                                .arg(name, AppColors::border.name()));
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(16, 14, 16, 14);
    column->setSpacing(8);
    return card;
}

} // namespace korvane
