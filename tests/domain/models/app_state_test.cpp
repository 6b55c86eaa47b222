#include "domain/models/app_state.h"
#include "infrastructure/auth/auth_exception.h"

#include "platform/errors/format_error.h"
#include "platform/json/json.h"
#include "support/test_support.h"

#include <stdexcept>

#include <gtest/gtest.h>

namespace korvane {
namespace {

TEST(AppState, WhenCallsOnlyTheCallbackOfItsCase)
{
    struct Calls
    {
        int success = 0, loading = 0, error = 0;
        QString seen;
    };
    const auto run = [](const AppState<QString> &state) {
        Calls calls;
        state.when(
                [&](const QString &value) {
                    ++calls.success;
                    calls.seen = value;
                },
                [&] { ++calls.loading; },
                [&](const AppException &e) {
                    ++calls.error;
                    calls.seen = e.message();
                });
        return calls;
    };

    const Calls success = run(AppState<QString>::success(QStringLiteral("ali")));
    EXPECT_EQ(success.success, 1);
    EXPECT_EQ(success.loading + success.error, 0);
    EXPECT_EQ(success.seen, QStringLiteral("ali"));

    const Calls loading = run(AppState<QString>::loading());
    EXPECT_EQ(loading.loading, 1);
    EXPECT_EQ(loading.success + loading.error, 0);

    const Calls error = run(
            AppState<QString>::error(std::make_shared<ValidationException>(QStringLiteral("bad"))));
    EXPECT_EQ(error.error, 1);
    EXPECT_EQ(error.success + error.loading, 0);
    EXPECT_EQ(error.seen, QStringLiteral("bad"));

    EXPECT_TRUE(AppState<QString>::success(QString()).isSuccess());
    EXPECT_FALSE(AppState<QString>::loading().isSuccess());
    EXPECT_FALSE(AppState<int>::error(nullptr).isSuccess());
    EXPECT_NE(AppState<int>::error(nullptr).errorOrNull(), nullptr);
}

template<typename Expected>
void expectMapped(const std::exception &error, const QString &message)
{
    const auto mapped = AppException::from(error);
    ASSERT_NE(mapped, nullptr);
    const AppException &mappedError = *mapped;
    EXPECT_NE(dynamic_cast<const Expected *>(mapped.get()), nullptr) << typeid(mappedError).name();
    EXPECT_EQ(mapped->message(), message);
}

TEST(AppException, FromMapsEveryFailureToAScreenError)
{
    // Already a screen error: kept as it is.
    expectMapped<ValidationException>(ValidationException(QStringLiteral("eksik alan")),
                                      QStringLiteral("eksik alan"));
    expectMapped<AuthException>(AuthException(QStringLiteral("Oturum süresi doldu")),
                                QStringLiteral("Oturum süresi doldu"));
    // The sign-in service's failure, recognised by its type's name.
    expectMapped<AuthException>(
            auth::AuthException(QStringLiteral("Kullanıcı adı veya şifre hatalı.")),
            QStringLiteral("Kullanıcı adı veya şifre hatalı."));
    // A text that failed to parse: the parser's message, not its full text form.
    const FormatError notAnInteger(
            QStringLiteral("Invalid radix-10 number"), QStringLiteral("abc"), 0);
    ASSERT_NE(QString::fromUtf8(notAnInteger.what()), notAnInteger.message());
    expectMapped<ValidationException>(notAnInteger, QStringLiteral("Invalid radix-10 number"));
    // Anything else: its text form.
    expectMapped<UnknownException>(StateError(QStringLiteral("Bad state: closed")),
                                   QStringLiteral("Bad state: closed"));
    expectMapped<UnknownException>(std::runtime_error("disk full"), QStringLiteral("disk full"));
}

TEST(AppException, FromCaughtExceptions)
{
    try {
        const Json parsed = Json::parse("{broken");
        ADD_FAILURE() << parsed.dump();
    } catch (...) {
        const auto mapped = AppException::from(std::current_exception());
        EXPECT_NE(dynamic_cast<const ValidationException *>(mapped.get()), nullptr);
    }
    try {
        throw 42;
    } catch (...) {
        const auto mapped = AppException::from(std::current_exception());
        EXPECT_NE(dynamic_cast<const UnknownException *>(mapped.get()), nullptr);
    }
}

} // namespace
} // namespace korvane
