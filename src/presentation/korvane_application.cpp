#include "presentation/korvane_application.h"

#include "config/app_info.h"
#include "domain/services/error_boundary.h"
#include "presentation/app_theme_installer.h"

#include <QEvent>
#include <QLocale>
#include <QMetaEnum>

namespace korvane {

KorvaneApplication::KorvaneApplication(int &argc, char **argv)
    : QApplication(argc, argv)
{ }

void KorvaneApplication::setUpProgram()
{
    setApplicationName(QStringLiteral("korvane"));
    setApplicationDisplayName(AppInfo::applicationName());
    setApplicationVersion(AppInfo::version());
    QLocale::setDefault(QLocale(QLocale::Turkish, QLocale::Turkey));
    installAppTheme(*this);
}

bool KorvaneApplication::notify(QObject *receiver, QEvent *event)
{
    // Taken before delivery, cheaply: the receiver may be gone once its handler has thrown, while
    // its class description is static data.
    const QEvent::Type type = event->type();
    const QMetaObject *receiverClass = receiver ? receiver->metaObject() : nullptr;
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        const QString where = QStringLiteral("event:")
                + QString::fromLatin1(QMetaEnum::fromType<QEvent::Type>().valueToKey(type))
                + QStringLiteral(" receiver:")
                + QString::fromLatin1(receiverClass ? receiverClass->className() : "none");
        ErrorBoundary::reportUnhandledError(
                ErrorInfo::from(std::current_exception()), currentStackTrace(), where);
        return false;
    }
}

} // namespace korvane
