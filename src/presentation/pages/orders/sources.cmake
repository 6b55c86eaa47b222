# The order wizard: its shared state, its frame and the parts it is assembled from.
korvane_sources(korvane_ui
  order_creation_dialog_state.h order_creation_dialog_state.cpp
  order_creation_dialog.h order_creation_dialog.cpp
  order_wizard_parts.h order_wizard_parts.cpp)
# The wizard's step header, customer step and inline quantity box.
korvane_sources(korvane_ui
  order_wizard_stepper.h order_wizard_stepper.cpp
  order_wizard_customer_step.h order_wizard_customer_step.cpp
  order_wizard_quantity_field.h order_wizard_quantity_field.cpp)
