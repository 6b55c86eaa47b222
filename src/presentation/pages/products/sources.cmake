korvane_sources(korvane_ui
  products_page.h products_page.cpp product_list_model.h product_list_model.cpp
  product_card_delegate.h product_card_delegate.cpp product_stock_status.h
  product_stock_status.cpp products_summary_bar.h products_summary_bar.cpp
  category_filter_sheet.h category_filter_sheet.cpp quick_price_dialog.h quick_price_dialog.cpp)
