korvane_sources(korvane_core
  flexible_date_time.h flexible_date_time.cpp number_text.h number_text.cpp checked_clamp.h math_engine.h math_engine.cpp number_formatting.h number_formatting.cpp pagination_service.h task_gather.h safe_money.h safe_money.cpp line_amount.h line_amount.cpp refund_amount.h refund_amount.cpp
  decimal_input.h decimal_input.cpp phone_numbers.h phone_numbers.cpp
  whatsapp_link.h whatsapp_link.cpp
  order_status.h order_status.cpp
  record_fields.h record_fields.cpp)
korvane_sources(korvane_core fixed_decimals.h fixed_decimals.cpp)
korvane_sources(korvane_core money_input.h money_input.cpp)
korvane_sources(korvane_core line_unit.h line_unit.cpp)
