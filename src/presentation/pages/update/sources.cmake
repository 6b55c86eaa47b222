korvane_sources(korvane_ui
  update_dialog.h update_dialog.cpp
  update_progress_bar.h update_progress_bar.cpp
  force_update_page.h force_update_page.cpp)
