#include "presentation/pages/route_error_page.h"

#include "presentation/pages/splash_painting.h"

#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace korvane {

RouteErrorPage::RouteErrorPage(std::function<void()> goHome, QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->addStretch(1);
    auto *icon = new QLabel(this);
    icon->setPixmap(SplashPainting::icon(
            SplashPainting::Icon::Error, QColor(SplashPainting::kErrorRed), 64, 2.0));
    icon->setAlignment(Qt::AlignCenter);
    layout->addWidget(icon);
    auto *text = new QLabel(QStringLiteral("Sayfa bulunamadı"), this);
    QFont bold = text->font();
    bold.setPixelSize(18);
    bold.setBold(true);
    text->setFont(bold);
    text->setAlignment(Qt::AlignCenter);
    layout->addWidget(text);
    auto *home = new QPushButton(QStringLiteral("Ana sayfaya dön"), this);
    layout->addWidget(home, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    // Going home replaces this page: it happens once the click is over.
    connect(home, &QPushButton::clicked, this, [this, goHome = std::move(goHome)] {
        QTimer::singleShot(0, this, goHome);
    });
}

} // namespace korvane
