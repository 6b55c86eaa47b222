# The home tab: its headline figures and order stages, the operations feed, the stock, product
# and category cards with the shortcuts, and the screen that arranges them.
korvane_sources(korvane_ui
  home_metrics.h home_metrics.cpp
  home_feed.h home_feed.cpp
  home_cards.h home_cards.cpp
  home_page.h home_page.cpp)
