#include "presentation/app_theme_installer.h"

#include "config/theme/app_theme.h"
#include "presentation/app_fonts.h"

#include <QApplication>
#include <QToolTip>

namespace korvane {

void installAppTheme(QApplication &app)
{
    registerEmbeddedFonts();
    // One base style on every platform, so the sheet's shapes look the same everywhere.
    QApplication::setStyle(QStringLiteral("Fusion"));
    const AppThemeData theme = AppTheme::build();
    QApplication::setPalette(theme.palette);
    QToolTip::setPalette(theme.palette);
    QApplication::setFont(theme.font);
    app.setStyleSheet(theme.styleSheet);
}

} // namespace korvane
