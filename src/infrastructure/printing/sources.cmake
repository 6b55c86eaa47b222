korvane_sources(korvane_core
  printing_runtime.h printing_runtime.cpp printing_transports.h printing_transports.cpp)
korvane_sources(korvane_core
  sqlite_printing_application_service.h sqlite_printing_application_service.cpp)
korvane_sources(korvane_core
  printing_renderers_codecs.h printing_renderers_codecs.cpp)
korvane_sources(korvane_core print_asset_encoder.h print_asset_encoder.cpp)
# The built-in logo is vector text, drawn to a PNG the first time it is needed.
set_source_files_properties(${PROJECT_SOURCE_DIR}/resources/assets/logo.svg PROPERTIES
  QT_RESOURCE_ALIAS assets/logo.svg)
qt_add_resources(korvane_core "korvane_print_assets" PREFIX "/"
  FILES ${PROJECT_SOURCE_DIR}/resources/assets/logo.svg)
korvane_sources(korvane_core
  printing_renderers_layout.h printing_renderers_layout.cpp
  printing_renderers.h printing_renderers.cpp printing_renderers_sections.cpp)
korvane_sources(korvane_core physical_print_test_service.h physical_print_test_service.cpp)
korvane_sources(korvane_core business_logo_files.h business_logo_files.cpp
  printer_discovery_service.h printer_discovery_service.cpp)
