# The record messages' Protocol Buffers description and the sample records,
# shared by the record tests and the record benchmark. Included from both
# folders; the first one defines the target.
if(NOT TARGET olvek_records_testkit)
  find_package(Protobuf REQUIRED)
  set(_testkit_out ${CMAKE_BINARY_DIR}/records-testkit)
  file(MAKE_DIRECTORY ${_testkit_out})
  add_library(olvek_records_testkit STATIC
    ${CMAKE_CURRENT_LIST_DIR}/RecordSamples.h
    ${CMAKE_CURRENT_LIST_DIR}/RecordSamples.cpp
    ${CMAKE_CURRENT_LIST_DIR}/RecordMessages.proto)
  protobuf_generate(TARGET olvek_records_testkit LANGUAGE cpp APPEND_PATH
                    IMPORT_DIRS ${CMAKE_CURRENT_LIST_DIR}
                    PROTOC_OUT_DIR ${_testkit_out})
  olvek_warnings(olvek_records_testkit)
  target_include_directories(olvek_records_testkit PUBLIC ${CMAKE_CURRENT_LIST_DIR} ${_testkit_out})
  target_link_libraries(olvek_records_testkit PUBLIC olvek_records protobuf::libprotobuf)
endif()
