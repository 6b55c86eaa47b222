korvane_sources(korvane_platform crash_reporter.h crash_reporter.cpp sentry_dsn.h sentry_dsn.cpp
                http_crash_reporter.h http_crash_reporter.cpp recording_crash_reporter.h)
