korvane_sources(korvane_ui database_providers.h)
korvane_sources(korvane_ui auth_providers.h audit_providers.h)
