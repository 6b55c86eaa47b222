korvane_sources(korvane_core cart_persistence_service.h cart_persistence_service.cpp
  payment_service.h payment_service.cpp sales_service.h sales_service.cpp)
