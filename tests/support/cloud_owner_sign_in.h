#pragma once

#include "infrastructure/network/api_client.h"
#include "support/await_task.h"
#include "support/cloud_double_process.h"

namespace korvane::test {

// Registers an owner on the loopback cloud and signs them in; gives the access token. It goes
// through a client with the program's own time limits: the double hashes each password, which
// takes seconds on a machine running every test at once, and a fixture's short limits are meant
// for what its tests send afterwards.
inline QString signUpOwner(const CloudDoubleProcess &cloud,
                           const char *email,
                           const char *password,
                           const char *company,
                           const char *taxNumber)
{
    constexpr int patientMs = 60000;
    ApiClient client(cloud.baseUrl());
    awaitTask(client.post(QStringLiteral("/auth/register"),
                          ownerRegistration(email, password, company, taxNumber)),
              patientMs);
    const Json session = awaitTask(client.post(QStringLiteral("/auth/login"),
                                               Json { { "email", email }, { "password", password } }),
                                   patientMs)
                                 .json();
    return session["access_token"].get<QString>();
}

} // namespace korvane::test
