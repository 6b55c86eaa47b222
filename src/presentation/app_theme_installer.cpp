#include "presentation/app_theme_installer.h"

#include "config/theme/app_theme.h"
#include "presentation/app_fonts.h"
#include "presentation/widgets/kit_wheel.h"

#include <QApplication>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QToolTip>

namespace korvane {

namespace {

// Fusion on every platform, so the sheet's shapes look the same everywhere, with the theme's
// tooltip timing.
class AppStyle : public QProxyStyle
{
public:
    AppStyle()
        : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion")))
    { }

    int styleHint(StyleHint hint,
                  const QStyleOption *option,
                  const QWidget *widget,
                  QStyleHintReturn *returnData) const override
    {
        if (hint == SH_ToolTip_WakeUpDelay)
            return 500;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

} // namespace

void installAppTheme(QApplication &app)
{
    registerEmbeddedFonts();
    QApplication::setStyle(new AppStyle());
    const AppThemeData theme = AppTheme::build();
    QApplication::setPalette(theme.palette);
    QToolTip::setPalette(theme.palette);
    QApplication::setFont(theme.font);
    app.setStyleSheet(theme.styleSheet);
    KitWheel::install(app);
}

} // namespace korvane
