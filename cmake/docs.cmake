# The reference: Doxygen over the headers that declare the public names (the
# call library, the Mode-X library, the virtual PC, its sinks and the runtime
# library a program calls), with the guide as its first page. The target
# `docs` makes it in build/docs/html when Doxygen is found; the test
# Reference.EveryPublicNameIsDocumented fails on any undocumented name.
set(KOVA_DOCS_HEADERS
  include/kova/kvlib.h include/kova/modex.h include/kova/pc.h include/kova/services.h
  kvlib/kvlib.h
  modex/modex.h
  pc/pc.h
  pc/host/wav_file.h pc/host/png_frames.h pc/host/frame_sink.h
  pc/audio/audio_bus.h
  pc/machine/machine.h pc/machine/clock.h
  pc/memory/far_ptr.h
  pc/devices/vga/vga.h
  pc/rtl/runtime.h pc/rtl/far_heap.h)
set(KOVA_DOCS_INPUT "\"${CMAKE_BINARY_DIR}/include/kova/version.h\" \"${CMAKE_SOURCE_DIR}/docs/guide.md\"")
foreach(header IN LISTS KOVA_DOCS_HEADERS)
  string(APPEND KOVA_DOCS_INPUT " \"${CMAKE_SOURCE_DIR}/${header}\"")
endforeach()
set(KOVA_DOCS_OUTPUT ${CMAKE_BINARY_DIR}/docs)
configure_file(${CMAKE_SOURCE_DIR}/docs/Doxyfile.in ${CMAKE_BINARY_DIR}/Doxyfile @ONLY)

find_program(KOVA_DOXYGEN doxygen)
if(KOVA_DOXYGEN)
  add_custom_target(docs COMMAND ${KOVA_DOXYGEN} ${CMAKE_BINARY_DIR}/Doxyfile
                    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
                    COMMENT "The reference, in ${KOVA_DOCS_OUTPUT}/html")
else()
  message(STATUS "kova: Doxygen not found, the reference (target docs) is skipped")
endif()
