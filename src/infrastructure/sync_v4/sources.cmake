korvane_sources(korvane_core
  sync_values.h sync_values.cpp
  sync_change_materializer.h sync_change_materializer.cpp
  sync_carried_refund.h sync_carried_refund.cpp
  sync_requests.h sync_requests.cpp
  sync_push_response_dto.h sync_push_response_dto.cpp
  sync_pull_change_dto.h sync_pull_change_dto.cpp
  sync_pull_response_dto.h sync_pull_response_dto.cpp
  sync_bootstrap_response_dto.h sync_bootstrap_response_dto.cpp
  sync_db_executor.h sync_db_executor.cpp
  sync_outbox_v4.h sync_outbox_v4.cpp
  sync_stock_effects.h sync_stock_effects.cpp
  sync_quarantine_v4.h sync_quarantine_v4.cpp
  sync_overlaps_v4.h sync_overlaps_v4.cpp
  sync_batch_application.h sync_batch_application.cpp
  sync_v4_service.h sync_v4_service.cpp
  sync_resets.h sync_resets.cpp
  sync_pushed_kinds.h
  sync_dependency_order.h sync_dependency_order.cpp
  company_profile_sync.h company_profile_sync.cpp
  sync_recovery_passes.h sync_recovery_passes.cpp)
korvane_sources(korvane_core bootstrap_sync_service.h bootstrap_sync_service.cpp sync_engine.h
  sync_engine.cpp)
