/*
 * Turns a captured exception into text and builds the error record that pairs the two; a message
 * given by the caller wins, and an empty one is replaced by the exception's text.
 */
#include "platform/container/async_value.h"

namespace korvane {

QString exceptionMessage(const std::exception_ptr &exception)
{
    if (!exception)
        return {};
    try {
        std::rethrow_exception(exception);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

AsyncError AsyncError::from(std::exception_ptr exception, QString message)
{
    if (message.isEmpty())
        message = exceptionMessage(exception);
    return AsyncError { std::move(exception), std::move(message) };
}

} // namespace korvane
