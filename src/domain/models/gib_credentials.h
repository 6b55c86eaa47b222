#pragma once

#include <QString>

namespace korvane {

// The shop's e-Archive portal account and invoice defaults. The user code and the options are
// preferences; the password is kept in the operating system's credential store.
struct GibCredentials
{
    QString username;
    QString password;
    bool testMode = false;
    double defaultVatRate = 20;

    bool isConfigured() const
    {
        return !username.trimmed().isEmpty() && !password.trimmed().isEmpty();
    }

    bool operator==(const GibCredentials &) const = default;
};

} // namespace korvane
