#pragma once

#include <QString>

#include <QCoro/QCoroTask>

namespace korvane {

// What the sign-in service lends the API client once it holds a session. The access token itself
// lives in the client (ApiClient::setJwtToken), which reads it for every request and drops it when
// the session is given up.
class ApiTokenProvider
{
public:
    virtual ~ApiTokenProvider() = default;

    // Gets a new access token (POST "/auth/refresh" with the stored refresh token) and hands it to
    // the client with setJwtToken. True once that is done; false when no refresh is possible.
    // May throw ApiException (an unreachable refresh server reports status 503).
    virtual QCoro::Task<bool> refreshToken() = 0;

    // The client has given up the session; called once per lost session, with the reason text.
    virtual void onSessionInvalidated(QString message) = 0;
};

} // namespace korvane
