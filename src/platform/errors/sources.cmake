korvane_sources(korvane_platform app_error.h format_error.h type_error.h)
