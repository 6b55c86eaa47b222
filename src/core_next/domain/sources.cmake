korvane_sources(korvane_core
  models/core_next_records.h models/core_next_records.cpp
  models/rbac.h models/rbac.cpp
  models/sync_mutation.h models/sync_mutation.cpp
  models/core_cart.h models/core_cart.cpp
  models/core_product_units.h models/core_product_units.cpp
  services/ledger_service.h services/ledger_service.cpp
  usecases/core_checkout_use_case.h usecases/core_checkout_use_case.cpp
  usecases/core_refund_use_case.h usecases/core_refund_use_case.cpp
  usecases/core_stock_movement.h usecases/core_stock_movement.cpp)
