korvane_sources(korvane_ui
  device_labels.h device_labels.cpp device_manager_cards.h device_manager_cards.cpp
  hardware_test_page.h hardware_test_page.cpp device_draft.h device_draft.cpp
  device_editor_layouts.h device_editor_layouts.cpp device_discovery.h device_discovery.cpp
  device_editor.h device_editor.cpp device_editor_form.cpp device_editor_discovery.cpp)
