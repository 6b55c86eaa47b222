#pragma once

#include "http.h"
#include "request_context.h"

namespace korvane::cloud_double {

// The reports of SMS a workstation sent through its own SIM.
class NotificationsApi
{
public:
    // {recipient, body, status "sent"|"failed", error_message, channel "sms", client_message_id,
    // created_at}: 200 {"recorded": true}; 400 when a required text is missing.
    HttpResponse syncLocal(const RequestContext &context);
};

} // namespace korvane::cloud_double
