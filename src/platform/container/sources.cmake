korvane_sources(korvane_platform
  async_notifier.h
  async_value.h async_value.cpp
  container.h container.cpp
  provider.h
  provider_family.h
  provider_observer.h
  ref.h
  state_notifier.h state_notifier.cpp)
