/*
 * Converts a caught exception into a shared, read-only AppException. The overload for
 * exception_ptr rethrows to reach the std::exception and passes it to the other one, which tests
 * for known kinds in turn and ends with UnknownException. Each clone() copies its own class, so
 * the kind survives.
 */
#include "domain/models/app_exception.h"

#include "platform/errors/format_error.h"

#include <nlohmann/json.hpp>

#include <cxxabi.h>

#include <cstdlib>
#include <typeinfo>

namespace korvane {
namespace {

// The type's name without its namespaces ("korvane::auth::AuthException" → "AuthException").
std::string unqualifiedTypeName(const std::type_info &type)
{
    int status = 0;
    // __cxa_demangle() returns memory from malloc, hence free as the deleter. If it fails, the raw
    // type name is used.
    std::unique_ptr<char, decltype(&std::free)> demangled(
            abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), &std::free);
    std::string name = status == 0 && demangled ? demangled.get() : type.name();
    const auto colon = name.rfind("::");
    return colon == std::string::npos ? name : name.substr(colon + 2);
}

QString textOf(const std::exception &error)
{
    return QString::fromUtf8(error.what());
}

} // namespace

std::shared_ptr<const AppException> AppException::from(const std::exception &error)
{
    if (const auto *app = dynamic_cast<const AppException *>(&error))
        return app->clone();
    // Compared by bare name, so the namespace does not matter, but a class derived from such a
    // type has another name and is not matched.
    if (unqualifiedTypeName(typeid(error)) == "AuthException")
        return std::make_shared<AuthException>(textOf(error));
    if (const auto *format = dynamic_cast<const FormatError *>(&error))
        return std::make_shared<ValidationException>(format->message());
    // Covers only parse errors; other nlohmann exceptions become UnknownException.
    if (dynamic_cast<const nlohmann::json::parse_error *>(&error))
        return std::make_shared<ValidationException>(textOf(error));
    return std::make_shared<UnknownException>(textOf(error));
}

std::shared_ptr<const AppException> AppException::from(std::exception_ptr error)
{
    try {
        // A null pointer skips the rethrow and falls through to "Unknown error".
        if (error)
            std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return from(e);
    } catch (...) {
        // Not a standard exception: it becomes the unknown kind below.
    }
    return std::make_shared<UnknownException>(QStringLiteral("Unknown error"));
}

// A subclass without its own override would be copied as its base class and lose its kind.
std::shared_ptr<const AppException> AppException::clone() const
{
    return std::make_shared<AppException>(*this);
}

std::shared_ptr<const AppException> AuthException::clone() const
{
    return std::make_shared<AuthException>(*this);
}

std::shared_ptr<const AppException> ValidationException::clone() const
{
    return std::make_shared<ValidationException>(*this);
}

std::shared_ptr<const AppException> UnknownException::clone() const
{
    return std::make_shared<UnknownException>(*this);
}

} // namespace korvane
