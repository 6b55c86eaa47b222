korvane_sources(korvane_core dashboard_notifier.h dashboard_notifier.cpp dashboard_providers.h
  dashboard_providers.cpp end_of_day_providers.h end_of_day_providers.cpp report_controller.h
  report_controller.cpp report_providers.h report_providers.cpp)
