#pragma once

#include "http.h"
#include "request_context.h"

#include "platform/json/json.h"

#include <QString>

namespace korvane::cloud_double {

class CloudDatabase;

// The company record of each tenant: GET and PATCH with optimistic versions, and the logo
// upload whose `display_url` other workstations load.
class CompanyApi
{
public:
    explicit CompanyApi(CloudDatabase &database);

    // A new company at version 1 from fields named as on the wire (`name`, `tax_number`, …).
    // 409 TAX_NUMBER_CONFLICT when another company already has the tax number.
    QString createCompany(const Json &fields);
    Json record(const QString &companyId);

    HttpResponse get(const RequestContext &context);
    HttpResponse patch(const RequestContext &context);
    HttpResponse uploadLogo(const RequestContext &context);
    // The stored logo bytes; public, the id being unguessable.
    HttpResponse logo(const QString &logoId);

    // Tax numbers compare by their digits, so "123 456 7890" and "1234567890" are one number.
    static QString taxKey(const QString &taxNumber);

private:
    void refuseTakenTaxNumber(const QString &taxNumber, const QString &exceptCompanyId);

    CloudDatabase &m_database;
};

} // namespace korvane::cloud_double
