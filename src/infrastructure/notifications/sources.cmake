korvane_sources(korvane_core debt_reminder_service.h debt_reminder_service.cpp preference_outbox.h
  preference_outbox.cpp sms_cloud_outbox.h sms_cloud_outbox.cpp sms_log_repository.h
  sms_log_repository.cpp sms_notification_handler.h sms_notification_handler.cpp sms_service.h
  sms_service.cpp whatsapp_notification_outbox.h whatsapp_notification_outbox.cpp)
