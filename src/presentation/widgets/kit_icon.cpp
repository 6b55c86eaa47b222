#include "presentation/widgets/kit_icon.h"

#include <QFile>
#include <QHash>
#include <QPainter>
#include <QSvgRenderer>
#include <QToolButton>

namespace korvane {

QPixmap KitIcon::pixmap(const QString &name, const QColor &color, int size, qreal dpr)
{
    static QHash<QString, QPixmap> cache;
    const QString key = name + QLatin1Char('|') + color.name(QColor::HexArgb) + QLatin1Char('|')
            + QString::number(size) + QLatin1Char('|') + QString::number(dpr);
    if (const auto it = cache.constFind(key); it != cache.constEnd())
        return *it;

    QFile file(QStringLiteral(":/icons/") + name + QStringLiteral(".svg"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QByteArray svg = file.readAll();
    svg.replace("currentColor", color.name(QColor::HexRgb).toLatin1());
    QSvgRenderer renderer(svg);
    QPixmap pixmap(QSize(size, size) * dpr);
    pixmap.fill(Qt::transparent);
    {
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setOpacity(color.alphaF());
        renderer.render(&painter);
    }
    pixmap.setDevicePixelRatio(dpr);
    cache.insert(key, pixmap);
    return pixmap;
}

QIcon KitIcon::icon(const QString &name, const QColor &color, int size)
{
    QIcon icon;
    icon.addPixmap(pixmap(name, color, size, 1.0));
    icon.addPixmap(pixmap(name, color, size, 2.0));
    return icon;
}

QToolButton *KitIcon::closeButton(QWidget *parent,
                                  const QColor &color,
                                  const QString &objectName,
                                  const QString &tip)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(objectName);
    button->setIcon(icon(QStringLiteral("close"), color, 22));
    button->setIconSize(QSize(22, 22));
    button->setToolTip(tip);
    button->setAutoRaise(true);
    return button;
}

QToolButton *KitIcon::backButton(QWidget *parent, const QColor &color)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(QStringLiteral("back"));
    button->setIcon(icon(QStringLiteral("arrow_back"), color, 22));
    button->setIconSize(QSize(22, 22));
    button->setToolTip(QStringLiteral("Geri"));
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

} // namespace korvane
