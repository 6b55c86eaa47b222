korvane_sources(korvane_platform xlsx_writer.h xlsx_writer.cpp xlsx_reader.h xlsx_reader.cpp csv_reader.h
                                  csv_reader.cpp)
