/*
 * Builds a static page with a heading above its muted location text, held in the vertical middle
 * by equal stretches at both ends.
 */
#include "presentation/pages/placeholder_page.h"

#include <QLabel>
#include <QVBoxLayout>

namespace korvane {

PlaceholderPage::PlaceholderPage(const QString &title, const QString &location, QWidget *parent)
    : QWidget(parent)
{
    // Carries the location, so "/orders" gives "placeholder:/orders" and pages of this class can
    // be told apart.
    setObjectName(QStringLiteral("placeholder:") + location);
    auto *layout = new QVBoxLayout(this);
    layout->addStretch(1);
    auto *heading = new QLabel(title, this);
    QFont font(QStringLiteral("Outfit"));
    font.setPixelSize(26);
    font.setWeight(QFont::DemiBold);
    heading->setFont(font);
    heading->setAlignment(Qt::AlignCenter);
    layout->addWidget(heading);
    auto *where = new QLabel(location, this);
    where->setAlignment(Qt::AlignCenter);
    where->setStyleSheet(QStringLiteral("color: #5B6B63;"));
    layout->addWidget(where);
    layout->addStretch(1);
}

} // namespace korvane
