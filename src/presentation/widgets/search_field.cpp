/*
 * Builds a line edit and lays a clear button over its right end by means of a layout set on the
 * line edit itself. Only the button's visibility is wired here; the caller gets both pointers and
 * connects the click.
 */
#include "presentation/widgets/search_field.h"

#include "config/theme/app_colors.h"
#include "presentation/widgets/kit_icon.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QToolButton>

namespace korvane {

SearchField SearchField::create(const QString &placeholder, QWidget *parent)
{
    auto *field = new QLineEdit(parent);
    field->setPlaceholderText(placeholder);
    field->addAction(KitIcon::icon(QStringLiteral("search"), AppColors::muted, 20),
                     QLineEdit::LeadingPosition);
    field->setMinimumHeight(44);
    auto *clear = new QToolButton(field);
    clear->setIcon(KitIcon::icon(QStringLiteral("close"), AppColors::muted, 18));
    clear->setAutoRaise(true);
    clear->setCursor(Qt::ArrowCursor);
    clear->setToolTip(QStringLiteral("Temizle"));
    // The field starts empty and textChanged comes only with a change, so the first state is set
    // by hand.
    clear->hide();
    auto *row = new QHBoxLayout(field);
    row->setContentsMargins(0, 0, 6, 0);
    // The stretch takes the free width and pushes the button to the right.
    row->addStretch(1);
    row->addWidget(clear);
    QObject::connect(field, &QLineEdit::textChanged, clear,
                     [clear](const QString &text) { clear->setVisible(!text.isEmpty()); });
    return { field, clear };
}

} // namespace korvane
