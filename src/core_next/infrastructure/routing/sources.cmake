korvane_sources(korvane_core
  routing_deadline.h routing_deadline.cpp
  database_routing_resolver.h database_routing_resolver.cpp
  dual_database_routing_coordinator.h dual_database_routing_coordinator.cpp
  pilot_cutover_gate.h pilot_cutover_gate.cpp)
