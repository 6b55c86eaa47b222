korvane_sources(korvane_core
  notification_services.h balance_reminder_message.h balance_reminder_message.cpp
  message_templates.h message_templates.cpp
  template_resolver.h template_resolver.cpp
  sms_template_vars.h sms_template_vars.cpp
  sms_log_entry.cpp)
