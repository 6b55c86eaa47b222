korvane_sources(korvane_core
  secret_store.h keychain_secret_store.h keychain_secret_store.cpp
  secure_token_storage.h secure_token_storage.cpp
  sms_api_key_vault.h sms_api_key_vault.cpp
  statement_signing_key.h statement_signing_key.cpp)

# The salt prefix of the older token file form: the same on every installation, so it is a
# build setting (and the environment variable of the same name) rather than a constant in code.
set(KORVANE_TOKEN_SALT_PREFIX "dombix_qarel_wum_plot_z9_" CACHE STRING
    "Salt prefix of the token file form")
target_compile_definitions(korvane_core PRIVATE
  KORVANE_TOKEN_SALT_PREFIX="${KORVANE_TOKEN_SALT_PREFIX}")
if(TARGET qt6keychain)
  target_link_libraries(korvane_core PRIVATE qt6keychain)
  target_compile_definitions(korvane_core PRIVATE KORVANE_HAVE_QTKEYCHAIN=1)
endif()
