# One library target per folder. Sources are the folder's own .cpp/.c files
# (not its subfolders); headers are included as "folder/file.h" from the root.
#   vexo_library(<target> [QT] [SHARED] [FOLDERS <subfolders...>] DEPS <targets...>)
# FOLDERS name subfolders whose sources belong to the same library (one per
# device family in the device libraries).
function(vexo_library target)
  cmake_parse_arguments(A "QT;SHARED" "" "DEPS;FOLDERS" ${ARGN})
  if(A_QT AND NOT VEXO_WITH_QT)
    return()
  endif()
  set(_globs ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  foreach(_f ${A_FOLDERS})
    list(APPEND _globs ${CMAKE_CURRENT_SOURCE_DIR}/${_f}/*.cpp)
  endforeach()
  file(GLOB _src CONFIGURE_DEPENDS ${_globs})
  if(NOT _src)
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/generated)
    target_link_libraries(${target} INTERFACE ${A_DEPS})
    return()
  endif()
  if(A_SHARED)
    add_library(${target} SHARED ${_src})
  else()
    add_library(${target} STATIC ${_src})
  endif()
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/generated)
  target_link_libraries(${target} PUBLIC ${A_DEPS})
  if(A_QT)
    target_link_libraries(${target} PUBLIC Qt6::Core Qt6::Gui Qt6::Widgets Qt6::PrintSupport)
  endif()
endfunction()

# One GoogleTest program per test folder, label = subsystem.
#   vexo_test(<label> [QT] [FOLDERS <subfolders...>] DEPS <targets...>)
# With VEXO_TEST_CURVE_ROWS=N the test programs that deal with sessions keep
# at most N made curve rows per list (a row held across a further fetch then
# dangles at once, for the sanitizer to show).
set(VEXO_TEST_CURVE_ROWS "" CACHE STRING "Curve rows a session keeps made in the session tests (empty: the product's)")
set(VEXO_SESSION_TEST_LABELS model stats charts charts_qt app app_qt app_e2e control control_qt service service_qt access)
function(vexo_test label)
  cmake_parse_arguments(A "QT" "" "DEPS;FOLDERS" ${ARGN})
  if(A_QT AND NOT VEXO_WITH_QT)
    return()
  endif()
  foreach(_d ${A_DEPS})
    if(NOT TARGET ${_d})
      return()
    endif()
  endforeach()
  set(_globs ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  foreach(_f ${A_FOLDERS})
    list(APPEND _globs ${CMAKE_CURRENT_SOURCE_DIR}/${_f}/*.cpp)
  endforeach()
  file(GLOB _src CONFIGURE_DEPENDS ${_globs})
  if(NOT _src)
    return()
  endif()
  set(target test_${label})
  add_executable(${target} ${_src})
  target_link_libraries(${target} PRIVATE ${A_DEPS} vexo_test_support GTest::gtest GTest::gmock GTest::gtest_main)
  if(VEXO_TEST_CURVE_ROWS AND label IN_LIST VEXO_SESSION_TEST_LABELS)
    target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support/model/small_curve_cache.cpp)
    target_compile_definitions(${target} PRIVATE VEXO_TEST_CURVE_ROWS=${VEXO_TEST_CURVE_ROWS})
    target_link_libraries(${target} PRIVATE zem_model)
  endif()
  gtest_discover_tests(${target}
    PROPERTIES LABELS ${label}
               ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
    DISCOVERY_TIMEOUT 60)
endfunction()

# Embeds a file as resource (type, id) of every program that links <target>:
#   vexo_embed_resource(<target> <TYPE> <ID> <file>)
# The file is turned into a generated source at build time and registered
# with the platform's resource table when the program starts.
function(vexo_embed_resource target type id file)
  set(_name ${target}_${type}_${id})
  set(_out ${CMAKE_CURRENT_BINARY_DIR}/res_${_name}.cpp)
  add_custom_command(OUTPUT ${_out}
    COMMAND ${CMAKE_COMMAND} -DOUT=${_out} -DTYPE=${type} -DID=${id} -DIN=${file}
            -P ${PROJECT_SOURCE_DIR}/cmake/EmbedResource.cmake
    DEPENDS ${file} ${PROJECT_SOURCE_DIR}/cmake/EmbedResource.cmake
    COMMENT "Embedding ${type} ${id}")
  add_library(${_name} OBJECT ${_out})
  target_link_libraries(${_name} PRIVATE vexo_platform)
  target_sources(${target} INTERFACE $<TARGET_OBJECTS:${_name}>)
  add_dependencies(${target} ${_name})
endfunction()
