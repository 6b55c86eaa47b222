#pragma once

#include "http_double/http_message.h"

namespace korvane::cloud_double {

using http_double::HeaderList;
using http_double::HttpGate;
using http_double::HttpRequest;
using http_double::HttpResponse;

} // namespace korvane::cloud_double
