#include "presentation/widgets/keypad.h"

#include "config/theme/app_colors.h"
#include "presentation/widgets/kit_icon.h"
#include "presentation/widgets/kit_text.h"

#include <QGridLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

namespace korvane {

namespace {

const QString kBackspace = QStringLiteral("⌫");

// The height goes into the sheet too: a style sheet's own sizes override setFixedHeight.
QString keyStyle(const QString &key, const QColor &fill, const QColor &text, const QColor &pressed)
{
    return QStringLiteral("%6 { background: %1; color: %2; border: 1px solid %5; "
                          "border-radius: 12px; padding: 0px; min-height: %4px; max-height: %4px; "
                          "font-family: Outfit; font-size: 22px; font-weight: 600; } "
                          "%6:pressed { background: %3; } ")
            .arg(fill.name(QColor::HexArgb), text.name(), pressed.name(QColor::HexArgb))
            .arg(Keypad::kKeyHeight - 2) // the sheet sizes exclude the 1 px border
            .arg(AppColors::border.name(), key);
}

// The twelve keys share one sheet on the keypad, parsed once, instead of a sheet each. The
// backspace key's rules name it, so they outrank the digits' at every state.
QString keypadStyle()
{
    return keyStyle(QStringLiteral("QPushButton"),
                    AppColors::pageBackground,
                    AppColors::ink,
                    AppColors::border)
            + keyStyle(QStringLiteral("QPushButton#backspace"),
                       AppColors::withOpacity(AppColors::error, 0.08),
                       AppColors::error,
                       AppColors::withOpacity(AppColors::error, 0.16));
}

} // namespace

Keypad::Keypad(QChar separator, QWidget *parent)
    : QWidget(parent)
    , m_separator(separator)
{
    setStyleSheet(keypadStyle());
    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(8);
    const QString labels[]
            = { QStringLiteral("7"), QStringLiteral("8"), QStringLiteral("9"), QStringLiteral("4"),
                QStringLiteral("5"), QStringLiteral("6"), QStringLiteral("1"), QStringLiteral("2"),
                QStringLiteral("3"), QString(separator),  QStringLiteral("0"), kBackspace };
    for (int i = 0; i < 12; ++i) {
        auto *button = new QPushButton(labels[i], this);
        button->setFixedHeight(kKeyHeight);
        button->setFocusPolicy(Qt::NoFocus);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        grid->addWidget(button, i / 3, i % 3);
        m_keys.append(button);
        if (labels[i] != kBackspace) {
            const QChar key = labels[i].at(0);
            connect(button, &QPushButton::clicked, this, [this, key] { press(key); });
            continue;
        }
        // A tap removes one character; holding the key empties the input.
        button->setText(QString());
        button->setIcon(KitIcon::icon(QStringLiteral("backspace"), AppColors::error, 24));
        button->setIconSize(QSize(24, 24));
        button->setObjectName(QStringLiteral("backspace"));
        auto *hold = new QTimer(button);
        hold->setSingleShot(true);
        hold->setInterval(kLongPressMs);
        auto held = std::make_shared<bool>(false);
        connect(button, &QPushButton::pressed, hold, [hold, held] {
            *held = false;
            hold->start();
        });
        connect(hold, &QTimer::timeout, this, [this, held] {
            *held = true;
            setInput(QString());
        });
        connect(button, &QPushButton::released, hold, [hold] { hold->stop(); });
        connect(button, &QPushButton::clicked, this, [this, held] {
            if (!*held)
                setInput(backspace(m_input));
        });
    }
}

QPushButton *Keypad::key(const QString &label) const
{
    for (QPushButton *button : m_keys) {
        if (button->text() == label || (label == kBackspace && button->text().isEmpty()))
            return button;
    }
    return nullptr;
}

void Keypad::setInput(const QString &input)
{
    if (input == m_input)
        return;
    m_input = input;
    Q_EMIT inputChanged(m_input);
}

void Keypad::attach(QLineEdit *display)
{
    display->setReadOnly(true);
    display->setText(m_input);
    connect(this, &Keypad::inputChanged, display, &QLineEdit::setText);
}

void Keypad::press(QChar key)
{
    setInput(append(m_input, key, m_separator));
}

QString Keypad::append(const QString &input, QChar key, QChar separator, int maxDecimals)
{
    if (key == separator) {
        if (input.isEmpty())
            return QStringLiteral("0") + separator;
        return input.contains(separator) ? input : input + separator;
    }
    const qsizetype at = input.indexOf(separator);
    if (at >= 0 && input.size() - at - 1 >= maxDecimals)
        return input;
    if (input == QLatin1String("0"))
        return QString(key);
    return input + key;
}

QString Keypad::backspace(const QString &input)
{
    return input.left(input.size() - 1);
}

} // namespace korvane
