# The end-of-day screen's shared blocks, its report panels, the cash count panel and the banknote
# sheet.
korvane_sources(korvane_ui
  end_of_day_panel_kit.h end_of_day_panel_kit.cpp
  end_of_day_panels.h end_of_day_panels.cpp
  end_of_day_cash_count_panel.h end_of_day_cash_count_panel.cpp
  denomination_sheet.h denomination_sheet.cpp)
# The end-of-day screen and its WhatsApp summary dialog.
korvane_sources(korvane_ui
  end_of_day_page.h end_of_day_page.cpp
  end_of_day_whatsapp_dialog.h end_of_day_whatsapp_dialog.cpp)
# The components and the amount format every report tab is built from, the revenue bar chart and
# the analysis tab with its trend and donut charts.
korvane_sources(korvane_ui
  report_components.h report_components.cpp
  revenue_bar_chart.h revenue_bar_chart.cpp
  analytics_tab.h analytics_tab.cpp)
# The reports screen: its top bar with the export menu, the period selector, the tab bar and the
# hook its tab bodies are plugged into.
korvane_sources(korvane_ui
  reports_page.h reports_page.cpp
  reports_tab_parts.h reports_tab_parts.cpp)
# The sales tab: the period's headline figures, the X and Z print requests, the daily chart and
# the revenue by category.
korvane_sources(korvane_ui
  reports_sales_tab.h reports_sales_tab.cpp
  report_print_settings.h report_print_settings.cpp)
# The products tab's ranking and the receivables tab's aging overview and debtors.
korvane_sources(korvane_ui
  reports_products_tab.h reports_products_tab.cpp
  reports_receivables_tab.h reports_receivables_tab.cpp)
