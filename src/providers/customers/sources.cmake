korvane_sources(korvane_core customer_list_providers.h customer_list_providers.cpp
  customer_providers.h customer_providers.cpp customer_repository_provider.h
  customer_repository_provider.cpp customers_controller.h customers_controller.cpp
  installment_providers.h installment_providers.cpp installments_notifier.h
  installments_notifier.cpp ledger_providers.h ledger_providers.cpp)
