korvane_sources(korvane_core
  domain_event.h domain_event.cpp
  domain_events.h
  collection_recorded_event.h
  hazelnut_escrow_created_event.h
  hazelnut_price_cut_event.h
  manual_debt_added_event.h
  order_event.h
  order_note_event.h
  order_totals_event.h
  order_cancelled_event.h
  order_created_event.h
  order_delivered_event.h
  order_preparing_event.h
  order_ready_event.h
  order_shipped_event.h
  payment_added_event.h
  payment_recorded_event.h
  sale_created_event.h
  sale_failed_event.h
  stock_changed_event.h
  transaction_event_scope.h transaction_event_scope.cpp
  event_publisher.h event_publisher.cpp)
