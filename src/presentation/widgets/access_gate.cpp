/*
 * Switches between a denial page and the guarded content, both kept in one stack. Switching only
 * changes which one is in front, so the content keeps its state while hidden.
 */
#include "presentation/widgets/access_gate.h"

#include "config/theme/app_colors.h"
#include "presentation/widgets/kit_text.h"

#include <QLabel>
#include <QVBoxLayout>

namespace korvane {

AccessGate::AccessGate(QWidget *content, QWidget *parent)
    : QStackedWidget(parent)
    , m_content(content)
{
    m_denied = new QWidget(this);
    m_denied->setObjectName(QStringLiteral("accessDenied"));
    // A plain child widget does not paint its palette's window colour without this.
    m_denied->setAutoFillBackground(true);
    QPalette dark = m_denied->palette();
    dark.setColor(QPalette::Window, AppColors::ink);
    m_denied->setPalette(dark);
    auto *column = new QVBoxLayout(m_denied);
    auto *text = KitText::label(deniedText(), AppTextStyle::bodyLarge, m_denied);
    text->setObjectName(QStringLiteral("accessDeniedText"));
    KitText::setColor(text, AppColors::onInverseSurface);
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    column->addWidget(text);
    addWidget(m_denied);
    // Adding the content to the stack reparents it, so the gate deletes it with itself.
    addWidget(m_content);
    // Access starts denied until setAllowed(true) is called.
    setCurrentWidget(m_denied);
}

void AccessGate::setAllowed(bool allowed)
{
    setCurrentWidget(allowed ? m_content : m_denied);
}

QString AccessGate::deniedText()
{
    return QStringLiteral("Bu sayfaya erişim yetkiniz bulunmuyor.");
}

} // namespace korvane
