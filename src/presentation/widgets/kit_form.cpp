#include "presentation/widgets/kit_form.h"

#include <QCoreApplication>
#include <QEvent>
#include <QScrollArea>
#include <QStyle>
#include <QWidget>

#include <algorithm>

namespace korvane {
namespace {

// The property the theme's style sheet draws the failed outline by.
constexpr char kInvalid[] = "error";
// Room kept above and below the field, for its label and its message.
constexpr int kRevealMarginX = 16;
constexpr int kRevealMarginY = 48;

} // namespace

void KitForm::setInvalid(QWidget *field, bool invalid)
{
    if (isInvalid(field) == invalid)
        return;
    field->setProperty(kInvalid, invalid);
    // The style sheet reads properties when it polishes.
    field->style()->unpolish(field);
    field->style()->polish(field);
    field->update();
}

bool KitForm::isInvalid(const QWidget *field)
{
    return field->property(kInvalid).toBool();
}

QWidget *KitForm::revealFirstInvalid(QWidget *form)
{
    // Messages shown just now take their room once the pending layouts have run.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QWidget *first = nullptr;
    QPoint firstAt;
    const QList<QWidget *> widgets = form->findChildren<QWidget *>();
    for (QWidget *widget : widgets) {
        if (!isInvalid(widget) || !widget->isVisibleTo(form))
            continue;
        const QPoint at = widget->mapTo(form, QPoint());
        if (!first || std::pair(at.y(), at.x()) < std::pair(firstAt.y(), firstAt.x())) {
            first = widget;
            firstAt = at;
        }
    }
    if (!first)
        return nullptr;
    for (QWidget *outer = first->parentWidget(); outer; outer = outer->parentWidget()) {
        if (auto *area = qobject_cast<QScrollArea *>(outer))
            area->ensureWidgetVisible(first, kRevealMarginX, kRevealMarginY);
    }
    if (first->focusPolicy() & Qt::TabFocus)
        first->setFocus(Qt::OtherFocusReason);
    return first;
}

} // namespace korvane
