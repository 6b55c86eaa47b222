#include "presentation/widgets/kit_button.h"

#include <QColor>
#include <QPushButton>

namespace korvane {

QPushButton *KitButton::filled(const QString &text, const QColor &fill, const QString &objectName)
{
    auto *button = new QPushButton(text);
    button->setObjectName(objectName.isEmpty() ? text : objectName);
    button->setMinimumHeight(44);
    button->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none; "
                                         "border-radius: 10px; font-weight: 600; padding: 6px 12px; }"
                                         " QPushButton:disabled { background: #A7B4AE; }")
                                  .arg(fill.name()));
    return button;
}

} // namespace korvane
