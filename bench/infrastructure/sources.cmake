korvane_add_bench(bench_database
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/gateway_bench.cpp ${CMAKE_CURRENT_LIST_DIR}/qt_bench_main.cpp
  LIBS korvane_core)
korvane_add_bench(bench_catalog
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/catalog_bench.cpp ${CMAKE_CURRENT_LIST_DIR}/qt_bench_main.cpp
          ${CMAKE_CURRENT_LIST_DIR}/large_catalogue.h ${CMAKE_CURRENT_LIST_DIR}/large_catalogue.cpp
          ${CMAKE_CURRENT_LIST_DIR}/bench_shop.h ${CMAKE_CURRENT_LIST_DIR}/bench_shop.cpp
  LIBS korvane_bench_workload korvane_core)
korvane_add_bench(bench_open
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/open_bench.cpp
          ${CMAKE_CURRENT_LIST_DIR}/qt_bench_main.cpp
  LIBS korvane_bench_workload korvane_core korvane_legacy_fixtures)
korvane_add_bench(bench_ledger
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ledger_bench.cpp
          ${CMAKE_CURRENT_LIST_DIR}/qt_bench_main.cpp
  LIBS korvane_bench_workload korvane_core korvane_legacy_fixtures)
korvane_add_bench(bench_customers
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/customers_bench.cpp
          ${CMAKE_CURRENT_LIST_DIR}/qt_bench_main.cpp
  LIBS korvane_bench_workload korvane_core korvane_legacy_fixtures)
korvane_add_bench(bench_sale
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/sale_bench.cpp
          ${CMAKE_CURRENT_LIST_DIR}/qt_bench_main.cpp
  LIBS korvane_bench_workload korvane_core korvane_legacy_fixtures)
korvane_add_bench(bench_customer_detail
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/customer_detail_bench.cpp
          ${CMAKE_CURRENT_LIST_DIR}/qt_bench_main.cpp
  LIBS korvane_bench_workload korvane_core korvane_legacy_fixtures)
korvane_add_bench(bench_print
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/print_bench.cpp ${CMAKE_CURRENT_LIST_DIR}/qt_bench_main.cpp
  LIBS korvane_core)
target_compile_definitions(bench_print PRIVATE KORVANE_PRINTER_SINK_PATH="$<TARGET_FILE:printer_sink>")
add_dependencies(bench_print printer_sink)
korvane_add_bench(bench_sync
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/sync_bench.cpp
          ${CMAKE_CURRENT_LIST_DIR}/qt_bench_main.cpp
          # The tests' launcher of the cloud double, which needs nothing of the test framework.
          ${PROJECT_SOURCE_DIR}/tests/support/cloud_double_process.cpp
          ${PROJECT_SOURCE_DIR}/tests/support/child_process.cpp
  LIBS korvane_bench_workload korvane_core korvane_legacy_fixtures Qt6::Network)
target_include_directories(bench_sync PRIVATE ${PROJECT_SOURCE_DIR}/tests)
target_compile_definitions(bench_sync PRIVATE
  KORVANE_CLOUD_DOUBLE_PATH="$<TARGET_FILE:korvane_cloud_double>")
add_dependencies(bench_sync korvane_cloud_double)
korvane_add_bench(bench_labels
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/label_bench.cpp
          ${CMAKE_CURRENT_LIST_DIR}/../presentation/gui_bench_main.cpp
          ${PROJECT_SOURCE_DIR}/tests/support/await_task.h
  LIBS korvane_ui Qt6::Widgets)
target_include_directories(bench_labels PRIVATE ${PROJECT_SOURCE_DIR}/tests)

korvane_add_bench(bench_realtime
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/realtime_bench.cpp ${CMAKE_CURRENT_LIST_DIR}/qt_bench_main.cpp
          ${PROJECT_SOURCE_DIR}/tests/support/cloud_double_process.h
          ${PROJECT_SOURCE_DIR}/tests/support/cloud_double_process.cpp
          ${PROJECT_SOURCE_DIR}/tests/support/child_process.h
          ${PROJECT_SOURCE_DIR}/tests/support/child_process.cpp
  LIBS korvane_core)
# The loopback cloud whose events are timed, started from the test support's launcher.
target_include_directories(bench_realtime PRIVATE ${PROJECT_SOURCE_DIR}/tests)
target_compile_definitions(bench_realtime PRIVATE
  KORVANE_CLOUD_DOUBLE_PATH="$<TARGET_FILE:korvane_cloud_double>")
add_dependencies(bench_realtime korvane_cloud_double)

# The installer download from the loopback cloud, beside a bare download and one SHA-256.
korvane_add_bench(bench_update
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/update_bench.cpp ${CMAKE_CURRENT_LIST_DIR}/qt_bench_main.cpp
          ${PROJECT_SOURCE_DIR}/tests/support/cloud_double_process.h
          ${PROJECT_SOURCE_DIR}/tests/support/cloud_double_process.cpp
          ${PROJECT_SOURCE_DIR}/tests/support/child_process.h
          ${PROJECT_SOURCE_DIR}/tests/support/child_process.cpp
          ${PROJECT_SOURCE_DIR}/tests/support/release_signing.h
          ${PROJECT_SOURCE_DIR}/tests/support/release_signing.cpp
          ${PROJECT_SOURCE_DIR}/tests/support/await_task.h
  LIBS korvane_core OpenSSL::Crypto QCoro6::Network)
target_include_directories(bench_update PRIVATE ${PROJECT_SOURCE_DIR}/tests)
target_compile_definitions(bench_update PRIVATE
  KORVANE_CLOUD_DOUBLE_PATH="$<TARGET_FILE:korvane_cloud_double>")
add_dependencies(bench_update korvane_cloud_double)

korvane_add_bench(bench_orders
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/orders_bench.cpp ${CMAKE_CURRENT_LIST_DIR}/bench_shop.h
          ${CMAKE_CURRENT_LIST_DIR}/bench_shop.cpp
          ${CMAKE_CURRENT_LIST_DIR}/qt_bench_main.cpp
  LIBS korvane_bench_workload korvane_core korvane_legacy_fixtures)

# The figures over the shop-year share its copy, the statement capture and the bare run.
set(KORVANE_BENCH_YEAR_FIGURES
    ${CMAKE_CURRENT_LIST_DIR}/year_figures.h ${CMAKE_CURRENT_LIST_DIR}/year_figures.cpp
    ${CMAKE_CURRENT_LIST_DIR}/bench_shop.h ${CMAKE_CURRENT_LIST_DIR}/bench_shop.cpp
    ${CMAKE_CURRENT_LIST_DIR}/qt_bench_main.cpp ${PROJECT_SOURCE_DIR}/tests/support/await_task.h)
# With them, the counter's sale while a sync page applies and while a catalogue import writes.
korvane_add_bench(bench_reports
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/report_bench.cpp ${CMAKE_CURRENT_LIST_DIR}/counter_wait_bench.cpp
          ${KORVANE_BENCH_YEAR_FIGURES}
  LIBS korvane_bench_workload korvane_core korvane_legacy_fixtures)
target_include_directories(bench_reports PRIVATE ${PROJECT_SOURCE_DIR}/tests)
# The end-of-day report of the shop-year's busy day beside its statements run bare.
korvane_add_bench(bench_end_of_day
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/end_of_day_bench.cpp ${KORVANE_BENCH_YEAR_FIGURES}
  LIBS korvane_bench_workload korvane_core korvane_legacy_fixtures)
target_include_directories(bench_end_of_day PRIVATE ${PROJECT_SOURCE_DIR}/tests)

# The customer message handler's publish, the WhatsApp outbox's enqueue and both outboxes'
# flushes to the loopback cloud, beside bare publishes, preference writes and HTTP posts.
korvane_add_bench(bench_notifications
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/notification_bench.cpp ${CMAKE_CURRENT_LIST_DIR}/qt_bench_main.cpp
          ${PROJECT_SOURCE_DIR}/tests/support/cloud_double_process.h
          ${PROJECT_SOURCE_DIR}/tests/support/cloud_double_process.cpp
          ${PROJECT_SOURCE_DIR}/tests/support/child_process.h
          ${PROJECT_SOURCE_DIR}/tests/support/child_process.cpp
  LIBS korvane_core Qt6::Network)
target_include_directories(bench_notifications PRIVATE ${PROJECT_SOURCE_DIR}/tests)
target_compile_definitions(bench_notifications PRIVATE
  KORVANE_CLOUD_DOUBLE_PATH="$<TARGET_FILE:korvane_cloud_double>")
add_dependencies(bench_notifications korvane_cloud_double)
korvane_add_bench(bench_hazelnut
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/hazelnut_bench.cpp ${CMAKE_CURRENT_LIST_DIR}/qt_bench_main.cpp
  LIBS korvane_core)
# The customer statement PDF of 2,000 movements beside the same texts drawn bare.
korvane_add_bench(bench_statements
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/statement_bench.cpp
  LIBS korvane_core)
# The e-Archive quick path (sign-in and draft through the invoice service) against the loopback
# portal, beside bare form posts of the same bodies.
korvane_add_bench(bench_earchive
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/earchive_bench.cpp ${CMAKE_CURRENT_LIST_DIR}/qt_bench_main.cpp
          ${PROJECT_SOURCE_DIR}/tests/support/await_task.h
  LIBS korvane_core korvane_portal_double_lib Qt6::Network)
target_include_directories(bench_earchive PRIVATE ${PROJECT_SOURCE_DIR}/tests)

# The ready catalogue's download from the loopback cloud, beside a bare download and one SHA-256.
korvane_add_bench(bench_catalogue_download
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/catalogue_download_bench.cpp ${CMAKE_CURRENT_LIST_DIR}/qt_bench_main.cpp
          ${PROJECT_SOURCE_DIR}/tests/support/cloud_double_process.h
          ${PROJECT_SOURCE_DIR}/tests/support/cloud_double_process.cpp
          ${PROJECT_SOURCE_DIR}/tests/support/child_process.h
          ${PROJECT_SOURCE_DIR}/tests/support/child_process.cpp
          ${PROJECT_SOURCE_DIR}/tests/support/await_task.h
  LIBS korvane_core QCoro6::Network)
target_include_directories(bench_catalogue_download PRIVATE ${PROJECT_SOURCE_DIR}/tests)
target_compile_definitions(bench_catalogue_download PRIVATE
  KORVANE_CLOUD_DOUBLE_PATH="$<TARGET_FILE:korvane_cloud_double>")
add_dependencies(bench_catalogue_download korvane_cloud_double)

# The catalogue import's analysis, picture preparation and database write on a catalogue of the
# ready catalogue's size, each beside the same work done bare.
korvane_add_bench(bench_catalogue_import
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/catalogue_import_bench.cpp ${CMAKE_CURRENT_LIST_DIR}/qt_bench_main.cpp
          ${CMAKE_CURRENT_LIST_DIR}/bench_shop.h ${CMAKE_CURRENT_LIST_DIR}/bench_shop.cpp
          ${PROJECT_SOURCE_DIR}/tests/support/await_task.h
  LIBS korvane_bench_workload korvane_core korvane_legacy_fixtures PkgConfig::LIBZIP)
target_include_directories(bench_catalogue_import PRIVATE ${PROJECT_SOURCE_DIR}/tests)
# 10,000 vCards and a 10,000-line CSV read into contacts, beside the bare line and field cutting.
korvane_add_bench(bench_contacts
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/contacts_bench.cpp
  LIBS korvane_core)
# The backup of the large shop and a Core Next file (alone and while the counter sells), its
# restore and the shop-year's sales workbook, each beside the same work done bare.
korvane_add_bench(bench_backup
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/backup_bench.cpp ${CMAKE_CURRENT_LIST_DIR}/qt_bench_main.cpp
          ${CMAKE_CURRENT_LIST_DIR}/bench_shop.h ${CMAKE_CURRENT_LIST_DIR}/bench_shop.cpp
          ${PROJECT_SOURCE_DIR}/tests/support/await_task.h
  LIBS korvane_bench_workload korvane_core korvane_legacy_fixtures PkgConfig::XLSXWRITER)
target_include_directories(bench_backup PRIVATE ${PROJECT_SOURCE_DIR}/tests)
