# Run at install time. Installs the umbrella headers of include/kova and every
# project header they reach through #include "..." lines, under
# <prefix>/include/kova, each include line rewritten as a path relative to the
# including header. A client then needs only <prefix>/include on its path and
# sees the toolkit's headers under kova/ alone; the sources keep their
# root-relative include lines. Needs KOVA_SOURCE_DIR, KOVA_GENERATED_INCLUDE_DIR
# and KOVA_HEADER_STAGE.
cmake_policy(PUSH)
cmake_policy(VERSION 3.20)

# Where header `file` lies below <prefix>/include.
function(kova_installed_name file out)
  foreach(root "${KOVA_SOURCE_DIR}/include" "${KOVA_GENERATED_INCLUDE_DIR}")
    file(RELATIVE_PATH rel "${root}" "${file}")
    if(NOT rel MATCHES "^\\.\\./")
      set(${out} "${rel}" PARENT_SCOPE)
      return()
    endif()
  endforeach()
  file(RELATIVE_PATH rel "${KOVA_SOURCE_DIR}" "${file}")
  set(${out} "kova/${rel}" PARENT_SCOPE)
endfunction()

# The file that `#include "name"` in `from` reaches: the including header's
# folder first, then the include directories of the build, in their order.
function(kova_resolve from name out)
  get_filename_component(dir "${from}" DIRECTORY)
  foreach(root "${dir}" "${KOVA_SOURCE_DIR}" "${KOVA_SOURCE_DIR}/include" "${KOVA_GENERATED_INCLUDE_DIR}")
    if(EXISTS "${root}/${name}")
      get_filename_component(found "${root}/${name}" ABSOLUTE)
      set(${out} "${found}" PARENT_SCOPE)
      return()
    endif()
  endforeach()
  message(FATAL_ERROR "kova install: ${from} includes \"${name}\", which is not found")
endfunction()

file(REMOVE_RECURSE "${KOVA_HEADER_STAGE}")
file(GLOB pending "${KOVA_SOURCE_DIR}/include/kova/*.h" "${KOVA_GENERATED_INCLUDE_DIR}/kova/*.h")
set(done)
while(pending)
  list(POP_FRONT pending header)
  if(header IN_LIST done)
    continue()
  endif()
  list(APPEND done "${header}")
  kova_installed_name("${header}" installed)
  get_filename_component(installed_dir "/include/${installed}" DIRECTORY)
  file(READ "${header}" text)
  string(REGEX MATCHALL "#[ \t]*include[ \t]*\"[^\"]+\"" lines "${text}")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE ".*\"([^\"]+)\"" "\\1" name "${line}")
    kova_resolve("${header}" "${name}" target)
    list(APPEND pending "${target}")
    kova_installed_name("${target}" target_installed)
    file(RELATIVE_PATH relative "${installed_dir}" "/include/${target_installed}")
    string(REPLACE "${line}" "#include \"${relative}\"" text "${text}")
  endforeach()
  file(WRITE "${KOVA_HEADER_STAGE}/${installed}" "${text}")
endwhile()

file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/include" TYPE DIRECTORY FILES "${KOVA_HEADER_STAGE}/kova")
cmake_policy(POP)
