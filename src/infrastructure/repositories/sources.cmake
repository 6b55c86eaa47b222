korvane_sources(korvane_core
  market_price_dataset.h
  product_sync_outbox.h product_sync_outbox.cpp
  product_sales_totals.h product_sales_totals.cpp
  sqlite_product_repository.h sqlite_product_repository.cpp)
