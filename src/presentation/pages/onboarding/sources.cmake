korvane_sources(korvane_ui
  onboarding_form_parts.h onboarding_form_parts.cpp
  onboarding_welcome_page.h onboarding_welcome_page.cpp
  onboarding_step1_page.h onboarding_step1_page.cpp
  onboarding_step2_page.h onboarding_step2_page.cpp
  onboarding_success_page.h onboarding_success_page.cpp
  bootstrap_loading_view.h bootstrap_loading_view.cpp)
