korvane_sources(korvane_core auth_exception.h auth_service.h auth_service.cpp
  auth_service_user_ops.cpp device_activation_service.h device_activation_service.cpp
  password_recovery_service.h password_recovery_service.cpp)
