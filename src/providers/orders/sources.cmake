korvane_sources(korvane_core order_details_actions.cpp order_providers.h order_providers.cpp
  orders_controller.h orders_controller.cpp orders_controller_providers.h
  orders_controller_providers.cpp orders_products_controller.h transaction_items.h
  transaction_items.cpp)
