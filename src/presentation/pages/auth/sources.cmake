korvane_sources(korvane_ui
  auth_form_parts.h auth_form_parts.cpp auth_dialogs.h auth_dialogs.cpp
  access_guard.h access_guard.cpp
  login_page.h login_page.cpp login_form_page.h login_form_page.cpp
  forgot_password_page.h forgot_password_page.cpp account_page.h account_page.cpp)
korvane_sources(korvane_ui register_page.h register_page.cpp recovery_codes_dialog.h recovery_codes_dialog.cpp)
