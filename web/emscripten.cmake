# Settings of the WebAssembly build (emcmake cmake): included by the top
# CMakeLists.txt before the layers are made.

# C++ exceptions as WebAssembly's own (no JavaScript frames between the
# throw and the catch), on every object and at the link.
add_compile_options(-fwasm-exceptions)
add_link_options(-fwasm-exceptions)

# The linker runs JavaScript tools that need the acorn parser. Debian keeps
# it in /usr/share/nodejs, where a node from elsewhere does not look.
execute_process(COMMAND node -e "require('acorn')" RESULT_VARIABLE kova_no_acorn OUTPUT_QUIET ERROR_QUIET)
if(kova_no_acorn AND EXISTS /usr/share/nodejs/acorn)
  set(CMAKE_CXX_LINKER_LAUNCHER ${CMAKE_COMMAND} -E env NODE_PATH=/usr/share/nodejs)
endif()

# The toolchain's libpng is used where one is installed; otherwise the PNG
# functions report that this build has none (the page needs no PNG files).
find_package(PNG QUIET)

# Links the virtual PC's layer: no threads (the OPL2 synthesizes inline),
# libpng or its stand-in.
function(kova_web_pc_libraries target)
  if(PNG_FOUND)
    target_link_libraries(${target} PUBLIC PNG::PNG)
  else()
    message(STATUS "kova: no libpng for WebAssembly, PNG files are not read or written")
    get_target_property(sources ${target} SOURCES)
    list(FILTER sources EXCLUDE REGEX "/pc/host/png_image\\.cpp$")
    list(APPEND sources ${CMAKE_CURRENT_SOURCE_DIR}/web/png_absent.cpp)
    set_property(TARGET ${target} PROPERTY SOURCES ${sources})
  endif()
endfunction()

# WebAssembly's 128-bit SIMD, which every current browser runs: the hot
# loops written with the compilers' vector types (the OPL2 renderer's
# passes, the VGA planes) compile to its instructions instead of scalar code.
add_compile_options(-msimd128)
