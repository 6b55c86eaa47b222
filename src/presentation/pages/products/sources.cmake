# The product form, its category and photo pieces, and the catalogue settings screen.
korvane_sources(korvane_ui
  product_form_values.h product_form_values.cpp
  product_form_category_pool.h product_form_category_pool.cpp
  product_form_field_box.h product_form_field_box.cpp
  product_form_category_field.h product_form_category_field.cpp
  product_form_category_picker.h product_form_category_picker.cpp
  product_form_new_category_sheet.h product_form_new_category_sheet.cpp
  product_form_photo_store.h product_form_photo_store.cpp
  product_form_page.h product_form_page.cpp)
korvane_sources(korvane_ui
  catalog_settings_category_dialog.h catalog_settings_category_dialog.cpp
  catalog_settings_page.h catalog_settings_page.cpp)
korvane_sources(korvane_ui
  products_page.h products_page.cpp product_list_model.h product_list_model.cpp
  product_card_delegate.h product_card_delegate.cpp product_tile_painting.h
  product_tile_painting.cpp product_tile_grid.h product_tile_grid.cpp product_stock_status.h
  product_stock_status.cpp products_summary_bar.h products_summary_bar.cpp
  category_filter_sheet.h category_filter_sheet.cpp quick_price_dialog.h quick_price_dialog.cpp)
