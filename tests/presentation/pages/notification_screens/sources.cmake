korvane_sources(${KORVANE_TEST_TARGET}
  notification_screens_fixture.h
  evolution_qr_dialog_test.cpp
  sms_edit_template_dialog_test.cpp
  sms_settings_sheet_test.cpp)
