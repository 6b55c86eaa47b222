#include "config/theme/app_theme.h"

#include "config/theme/app_colors.h"
#include "config/theme/app_typography.h"

#include <utility>

namespace korvane {

namespace {

// The component shapes. Colour roles are written as @name and filled in from AppColors, so the
// sheet never repeats a colour value. Focused and failed inputs swap a 1 px border for 2 px and
// give one pixel of padding back, so the text does not move.
const char kStyleSheet[] = R"(
QDialog, QFrame[kind="dialog"] { background: @surface; }
QFrame[kind="card"] { background: @surface; border: 1px solid @border; border-radius: 12px; }

QPushButton {
    background: @primary; color: @onPrimary; border: none; border-radius: 9px;
    padding: 12px 24px; min-height: 20px; font-size: 15px; font-weight: 700;
}
QPushButton:hover { background: @primaryHover; }
QPushButton:pressed { background: @onPrimaryContainer; }
QPushButton:disabled { background: @border; color: @hint; }
QPushButton[kind="outlined"] { background: @surface; color: @primary; border: 1px solid @border; }
QPushButton[kind="outlined"]:hover { background: @primaryContainer; }
QPushButton[kind="outlined"]:disabled { background: @surface; color: @hint; }
QPushButton[kind="text"] {
    background: transparent; color: @primary; border-radius: 8px; padding: 8px 12px;
    min-height: 0px;
}
QPushButton[kind="text"]:hover { background: @primaryOverlay; }
QPushButton[kind="text"]:disabled { background: transparent; color: @hint; }

QToolButton {
    background: transparent; color: @muted; border: none; border-radius: 8px; padding: 6px;
}
QToolButton:hover { background: @primaryOverlayLight; }
QToolButton:pressed { background: @primaryOverlay; }

QLineEdit, QPlainTextEdit, QTextEdit, QSpinBox, QDoubleSpinBox, QComboBox, QDateEdit {
    background: @surface; color: @ink; border: 1px solid @border; border-radius: 8px;
    padding: 12px 16px; font-size: 14px;
    selection-background-color: @primaryContainer; selection-color: @ink;
}
QLineEdit:focus, QPlainTextEdit:focus, QTextEdit:focus, QSpinBox:focus, QDoubleSpinBox:focus,
QComboBox:focus, QDateEdit:focus {
    border: 2px solid @primary; padding: 11px 15px;
}
QComboBox::drop-down { border: none; width: 32px; }
QComboBox::down-arrow { image: url(:/icons/chevron_down.svg); width: 16px; height: 16px; }
QComboBox QAbstractItemView { border: 1px solid @border; border-radius: 8px; padding: 4px; }
QLineEdit[error="true"], QPlainTextEdit[error="true"], QTextEdit[error="true"] {
    border: 1px solid @error; padding: 12px 16px;
}
QLineEdit[error="true"]:focus, QPlainTextEdit[error="true"]:focus,
QTextEdit[error="true"]:focus {
    border: 2px solid @error; padding: 11px 15px;
}
QLineEdit:disabled, QPlainTextEdit:disabled, QTextEdit:disabled { color: @hint; }

QCheckBox, QRadioButton { color: @ink; spacing: 8px; }
QCheckBox::indicator {
    width: 16px; height: 16px; border: 2px solid @hint; border-radius: 4px; background: @surface;
}
QCheckBox::indicator:checked {
    background: @primary; border-color: @primary; image: url(:/icons/check_white.svg);
}
QRadioButton::indicator {
    width: 16px; height: 16px; border: 2px solid @hint; border-radius: 10px; background: @surface;
}
QRadioButton::indicator:checked { border: 5px solid @primary; width: 10px; height: 10px; }

QTabBar::tab {
    background: transparent; color: @muted; padding: 10px 16px; font-size: 14px;
    font-weight: 600; border: none; border-bottom: 2px solid transparent;
}
QTabBar::tab:selected { color: @primary; font-weight: 700; border-bottom: 2px solid @primary; }
QTabWidget::pane { border: none; border-top: 1px solid @border; }

QMenu {
    background: @surface; border: 1px solid @border; border-radius: 12px; padding: 6px;
}
QMenu::item { color: @ink; padding: 8px 16px; border-radius: 8px; }
QMenu::item:selected { background: @primaryContainer; color: @onPrimaryContainer; }
QMenu::separator { height: 1px; background: @border; margin: 4px 0px; }

QToolTip {
    background: @ink; color: @onInverseSurface; border: none; border-radius: 8px;
    padding: 4px 8px; font-size: 12px;
}

QListView, QTreeView, QTableView {
    background: @surface; color: @ink; border: none; outline: none;
    selection-background-color: @primaryContainer; selection-color: @primary;
}
QListView::item { padding: 2px 16px; border-radius: 8px; }
QListView::item:selected { background: @primaryContainer; color: @primary; }
QHeaderView::section {
    background: @pageBackground; color: @muted; border: none; border-bottom: 1px solid @border;
    padding: 6px 8px; font-weight: 600;
}

QProgressBar {
    background: @primaryContainer; border: none; border-radius: 2px; max-height: 4px;
    text-align: center; color: transparent;
}
QProgressBar::chunk { background: @primary; border-radius: 2px; }

QScrollBar:vertical { background: transparent; width: 10px; margin: 2px; }
QScrollBar:horizontal { background: transparent; height: 10px; margin: 2px; }
QScrollBar::handle { background: @scrollHandle; border-radius: 3px; }
QScrollBar::handle:vertical { min-height: 32px; }
QScrollBar::handle:horizontal { min-width: 32px; }
QScrollBar::handle:hover { background: @hint; }
QScrollBar::add-line, QScrollBar::sub-line { width: 0px; height: 0px; }
QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }
)";

QString rgba(const QColor &c)
{
    return QStringLiteral("rgba(%1, %2, %3, %4)")
            .arg(c.red())
            .arg(c.green())
            .arg(c.blue())
            .arg(c.alpha());
}

} // namespace

AppThemeData AppTheme::build()
{
    AppThemeData theme;
    theme.palette = buildPalette();
    theme.styleSheet = buildStyleSheet();
    theme.font = AppTypography::font(AppTextStyle::bodyMedium);
    return theme;
}

QPalette AppTheme::buildPalette()
{
    QPalette p;
    for (const QPalette::ColorGroup group : { QPalette::Active, QPalette::Inactive }) {
        p.setColor(group, QPalette::Window, AppColors::pageBackground);
        p.setColor(group, QPalette::WindowText, AppColors::ink);
        p.setColor(group, QPalette::Base, AppColors::surface);
        p.setColor(group, QPalette::AlternateBase, AppColors::pageBackground);
        p.setColor(group, QPalette::Text, AppColors::ink);
        p.setColor(group, QPalette::Button, AppColors::surface);
        p.setColor(group, QPalette::ButtonText, AppColors::ink);
        p.setColor(group, QPalette::BrightText, AppColors::onPrimary);
        p.setColor(group, QPalette::Highlight, AppColors::primary);
        p.setColor(group, QPalette::HighlightedText, AppColors::onPrimary);
        p.setColor(group, QPalette::PlaceholderText, AppColors::hint);
        p.setColor(group, QPalette::ToolTipBase, AppColors::ink);
        p.setColor(group, QPalette::ToolTipText, AppColors::onInverseSurface);
        p.setColor(group, QPalette::Link, AppColors::primary);
        p.setColor(group, QPalette::LinkVisited, AppColors::onPrimaryContainer);
        p.setColor(group, QPalette::Light, AppColors::surface);
        p.setColor(group, QPalette::Midlight, AppColors::pageBackground);
        p.setColor(group, QPalette::Mid, AppColors::border);
        p.setColor(group, QPalette::Dark, AppColors::hint);
        p.setColor(group, QPalette::Shadow, AppColors::withOpacity(AppColors::ink, 0.14));
    }
    p.setColor(QPalette::Disabled, QPalette::Window, AppColors::pageBackground);
    p.setColor(QPalette::Disabled, QPalette::Base, AppColors::surface);
    p.setColor(QPalette::Disabled, QPalette::Button, AppColors::border);
    for (const QPalette::ColorRole role :
         { QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::PlaceholderText })
        p.setColor(QPalette::Disabled, role, AppColors::hint);
    p.setColor(QPalette::Disabled, QPalette::Highlight, AppColors::border);
    return p;
}

QString AppTheme::buildStyleSheet()
{
    const std::pair<const char *, QColor> roles[] = {
        // Longer names first, so that @primary does not eat the start of @primaryContainer.
        { "@onPrimaryContainer", AppColors::onPrimaryContainer },
        { "@primaryContainer", AppColors::primaryContainer },
        { "@primaryOverlayLight", AppColors::withOpacity(AppColors::primary, 0.04) },
        { "@primaryOverlay", AppColors::withOpacity(AppColors::primary, 0.08) },
        { "@primaryHover", AppColors::primary.darker(108) },
        { "@onPrimary", AppColors::onPrimary },
        { "@primary", AppColors::primary },
        { "@onInverseSurface", AppColors::onInverseSurface },
        { "@surface", AppColors::surface },
        { "@scrollHandle", AppColors::withOpacity(AppColors::hint, 0.55) },
        { "@pageBackground", AppColors::pageBackground },
        { "@border", AppColors::border },
        { "@error", AppColors::error },
        { "@muted", AppColors::muted },
        { "@hint", AppColors::hint },
        { "@ink", AppColors::ink },
    };
    QString sheet = QString::fromUtf8(kStyleSheet);
    for (const auto &[token, colour] : roles)
        sheet.replace(QLatin1String(token), rgba(colour));
    return sheet;
}

} // namespace korvane
