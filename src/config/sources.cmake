# The deployment's built-in addresses; the environment variables of EnvironmentConfig override
# them at run time.
set(KORVANE_DEFAULT_API_BASE "https://api.korvane.com.tr/api/v1" CACHE STRING
    "Cloud API base address built into the program (ends in /api/v1)")
set(KORVANE_DEFAULT_SENTRY_DSN "" CACHE STRING
    "Crash-report address built into the program (empty: crash reporting off)")
set(KORVANE_DEFAULT_PORTAL_BASE "" CACHE STRING
    "Customer portal address built into the program (empty: reminders carry no statement link)")
set(KORVANE_DEFAULT_RELEASE_KEYS "" CACHE STRING
    "RSA moduli (decimal, comma-separated) trusted to sign releases (empty: no update installs)")
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/environment_config.cpp PROPERTIES
  COMPILE_DEFINITIONS "KORVANE_DEFAULT_API_BASE=\"${KORVANE_DEFAULT_API_BASE}\";KORVANE_DEFAULT_SENTRY_DSN=\"${KORVANE_DEFAULT_SENTRY_DSN}\";KORVANE_DEFAULT_PORTAL_BASE=\"${KORVANE_DEFAULT_PORTAL_BASE}\";KORVANE_DEFAULT_RELEASE_KEYS=\"${KORVANE_DEFAULT_RELEASE_KEYS}\"")

korvane_sources(korvane_core
  environment_config.h environment_config.cpp
  device_manager.h device_manager.cpp
  turkish_normalization.h turkish_normalization.cpp
  search_text.h search_text.cpp
  id_shortener.h id_shortener.cpp
  city_list.h city_list.cpp
  app_routes.h)
