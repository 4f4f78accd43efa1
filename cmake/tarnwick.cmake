# Helpers shared by every folder's CMakeLists.txt.

# tw_library(NAME SOURCES ... [DEPS ...] [PLUGIN | PLUGIN_ONLY])
# A static, position-independent library of one source area. Every such
# library goes into mobuControl; PLUGIN ones are also built into the
# renderer plug-in, which carries its own copy of values, objects, images
# and the renderer interface. PLUGIN_ONLY ones (GL and what needs it) go
# into the plug-in alone, so that mobuControl never links GL.
function(tw_library name)
  cmake_parse_arguments(A "PLUGIN;PLUGIN_ONLY" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${A_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  if(A_DEPS)
    target_link_libraries(${name} PUBLIC ${A_DEPS})
  endif()
  if(NOT A_PLUGIN_ONLY)
    set_property(GLOBAL APPEND PROPERTY TW_CONTROL_LIBS ${name})
  endif()
  if(A_PLUGIN OR A_PLUGIN_ONLY)
    set_property(GLOBAL APPEND PROPERTY TW_PLUGIN_LIBS ${name})
  endif()
endfunction()

# What every test that renders through GL runs with: Mesa's software
# rasteriser, EGL without a windowing system, and few rasteriser threads
# (several suites run at once).
set(TW_GL_ENVIRONMENT LIBGL_ALWAYS_SOFTWARE=1 EGL_PLATFORM=surfaceless LP_NUM_THREADS=2)

# tw_test(NAME LABEL SOURCES ... [DEPS ...] [WHOLE ...] [ENVIRONMENT VAR=VALUE ...] [PREFIX P])
# One GoogleTest program of an area; its cases are listed to CTest when the
# suite runs and carry the area's label. WHOLE: libraries linked whole, for
# static registrations nothing refers to. ENVIRONMENT: variables the program
# sets for itself unless they are already set. PREFIX: put before every case
# name, for a program that runs another program's cases again.
function(tw_test name)
  cmake_parse_arguments(A "" "LABEL;PREFIX" "SOURCES;DEPS;WHOLE;ENVIRONMENT" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  # Whole libraries first: lld loads a member again, and so defines its
  # symbols twice, when a library it had already taken members from comes
  # again whole.
  if(A_WHOLE)
    target_link_libraries(${name} PRIVATE -Wl,--whole-archive ${A_WHOLE} -Wl,--no-whole-archive ${A_WHOLE})
  endif()
  target_link_libraries(${name} PRIVATE ${A_DEPS} tw_testmain)
  if(A_ENVIRONMENT)
    # Set by the program itself before its tests run: discovered tests take
    # only one environment variable through their properties.
    target_sources(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support/environment.cpp)
    list(JOIN A_ENVIRONMENT " " environment)
    target_compile_definitions(${name} PRIVATE "TW_TEST_ENVIRONMENT=\"${environment}\"")
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    # Listing the cases starts the program once; on a loaded two-core
    # machine a sanitizer build can take longer than the default 5 s.
    DISCOVERY_TIMEOUT 120
    TEST_PREFIX "${A_PREFIX}"
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    # One variable only: a second one would be cut off at the list's
    # separator. The rest go through ENVIRONMENT above.
    PROPERTIES LABELS ${A_LABEL} ENVIRONMENT "TW_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
  # Once the folder has given the program all its definitions (a deferred
  # call's arguments are read when it runs, hence the name written out).
  cmake_language(EVAL CODE "cmake_language(DEFER CALL tw_test_build_paths [[${name}]])")
endfunction()

# The compiler cache hashes a source's command line and preprocessed text,
# so a definition that holds a path of this build (source or build folder)
# would have every clone of the project compile the test sources anew. Such
# definitions, NAME="path", leave the test program's command lines: each
# becomes an array of a small source of the program's own
# (tests/support/build_paths.cpp), and NAME the array's name, which a header
# given to every source of the program declares.
function(tw_test_build_paths name)
  get_target_property(definitions ${name} COMPILE_DEFINITIONS)
  if(NOT definitions)
    return()
  endif()
  set(kept "")
  set(paths "")
  set(declarations "")
  foreach(definition IN LISTS definitions)
    string(FIND "${definition}" "${PROJECT_SOURCE_DIR}" in_source)
    string(FIND "${definition}" "${PROJECT_BINARY_DIR}" in_build)
    string(FIND "${definition}" "$<TARGET_FILE" target_file)
    if(definition MATCHES "^([A-Za-z_][A-Za-z0-9_]*)=(\".*\")$"
       AND (in_source GREATER -1 OR in_build GREATER -1 OR target_file GREATER -1))
      string(APPEND paths "TW_PATH(${CMAKE_MATCH_1},${CMAKE_MATCH_2})")
      string(APPEND declarations "extern \"C\" const char tw_path_${CMAKE_MATCH_1}[];\n")
      list(APPEND kept "${CMAKE_MATCH_1}=tw_path_${CMAKE_MATCH_1}")
    else()
      list(APPEND kept "${definition}")
    endif()
  endforeach()
  if(paths STREQUAL "")
    return()
  endif()
  set_property(TARGET ${name} PROPERTY COMPILE_DEFINITIONS "${kept}")
  set(header ${CMAKE_CURRENT_BINARY_DIR}/${name}_build_paths.h)
  file(CONFIGURE OUTPUT ${header} CONTENT "// The paths of the build this program reads.\n${declarations}" @ONLY)
  target_compile_options(${name} PRIVATE -include ${header})
  add_library(${name}_build_paths OBJECT ${PROJECT_SOURCE_DIR}/tests/support/build_paths.cpp)
  target_compile_definitions(${name}_build_paths PRIVATE "TW_BUILD_PATHS=${paths}")
  target_link_libraries(${name} PRIVATE ${name}_build_paths)
endfunction()

# Links a static library whole into a shared one, so that static
# registrations survive even when nothing refers to their object file.
function(tw_link_whole target)
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${target} PRIVATE -Wl,--whole-archive ${ARGN} -Wl,--no-whole-archive ${ARGN})
endfunction()

# A shared library must resolve every symbol itself. Not checked under
# clang's sanitizers, whose runtime lives only in the executable.
function(tw_no_undefined target)
  if(NOT TW_SANITIZE)
    target_link_options(${target} PRIVATE -Wl,--no-undefined)
  endif()
endfunction()

# The module exports the functions its own sources mark TW_EXPORT and
# nothing else. Hidden visibility does not reach everything: the standard
# library's template instances and the type descriptions the sanitizers
# emit keep default visibility. So the linker gets a version script, made
# from those marks, that makes every other symbol local.
function(tw_exports_only target)
  get_target_property(sources ${target} SOURCES)
  set(names "")
  foreach(source IN LISTS sources)
    set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
    file(STRINGS ${source} lines REGEX "^[ \t]*TW_EXPORT ")
    foreach(line IN LISTS lines)
      if(line MATCHES "([A-Za-z_][A-Za-z0-9_]*)[ \t]*\\(")
        string(APPEND names "    ${CMAKE_MATCH_1};\n")
      endif()
    endforeach()
  endforeach()
  set(script ${PROJECT_BINARY_DIR}/${target}.exports)
  file(CONFIGURE OUTPUT ${script} CONTENT "{\n  global:\n${names}  local:\n    *;\n};\n")
  target_link_options(${target} PRIVATE -Wl,--version-script=${script})
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${script})
endfunction()

function(tw_deliverables)
  get_property(control_libs GLOBAL PROPERTY TW_CONTROL_LIBS)
  get_property(plugin_libs GLOBAL PROPERTY TW_PLUGIN_LIBS)

  add_library(mobuControl SHARED ${PROJECT_SOURCE_DIR}/viewer/entry.cpp)
  target_compile_definitions(mobuControl PRIVATE TW_VERSION="${PROJECT_VERSION}")
  tw_link_whole(mobuControl ${control_libs})
  tw_no_undefined(mobuControl)

  # A plug-in, loaded with dlopen and never linked against.
  add_library(mobuRendererGL MODULE ${PROJECT_SOURCE_DIR}/renderer_opengl/entry.cpp
    ${PROJECT_SOURCE_DIR}/renderer_opengl/registrations.cpp)
  tw_link_whole(mobuRendererGL ${plugin_libs})
  tw_no_undefined(mobuRendererGL)
  set_target_properties(mobuRendererGL mobuControl PROPERTIES
    LIBRARY_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/lib)
  tw_exports_only(mobuControl)
  tw_exports_only(mobuRendererGL)
  # Found by the renderer loader as "mobuRenderer" + name + ".so", beside
  # the control library.
  set_target_properties(mobuRendererGL PROPERTIES PREFIX "")
endfunction()

# tw_fuzz(NAME LABEL label SOURCES ... [DEPS ...] [WHOLE ...] [QUIET])
# A libFuzzer target over one reader of outside input. With TW_FUZZ and clang
# it links libFuzzer (and log output is dropped); otherwise a small driver
# runs it over every file of its seed corpus (corpus/ beside its sources),
# which the suite does as a regression test. WHOLE libraries are linked whole,
# so that all their static registrations are there. QUIET drops log output
# in the corpus run too, for readers that log a line for every refusal.
function(tw_fuzz name)
  cmake_parse_arguments(A "QUIET" "LABEL" "SOURCES;DEPS;WHOLE" ${ARGN})
  set(target fuzz_${name})
  if(TW_FUZZ AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    add_executable(${target} ${A_SOURCES} ${PROJECT_SOURCE_DIR}/fuzz/support/quiet.cpp)
    target_compile_options(${target} PRIVATE -fsanitize=fuzzer)
    target_link_options(${target} PRIVATE -fsanitize=fuzzer)
    set(replay -runs=0)
  else()
    # The driver and the muting are compiled once for all the targets.
    if(NOT TARGET tw_fuzz_standalone)
      add_library(tw_fuzz_standalone OBJECT ${PROJECT_SOURCE_DIR}/fuzz/support/standalone.cpp)
      add_library(tw_fuzz_quiet OBJECT ${PROJECT_SOURCE_DIR}/fuzz/support/quiet.cpp)
      target_include_directories(tw_fuzz_quiet PRIVATE ${PROJECT_SOURCE_DIR})
    endif()
    add_executable(${target} ${A_SOURCES} $<TARGET_OBJECTS:tw_fuzz_standalone>)
    if(A_QUIET)
      target_sources(${target} PRIVATE $<TARGET_OBJECTS:tw_fuzz_quiet>)
    endif()
    set(replay)
  endif()
  # Whole libraries first: one met earlier as an ordinary dependency would
  # come in twice.
  if(A_WHOLE)
    target_link_libraries(${target} PRIVATE -Wl,--whole-archive ${A_WHOLE} -Wl,--no-whole-archive ${A_WHOLE})
  endif()
  target_link_libraries(${target} PRIVATE ${A_DEPS} tw_platform_system)
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR})
  add_test(NAME ${target}_corpus COMMAND ${target} ${replay} ${CMAKE_CURRENT_SOURCE_DIR}/corpus)
  # A campaign (scripts/fuzz) takes any one allocation of 256 MiB or more
  # for a finding; under the sanitizers the corpus run is held to about the
  # same (their allocator refuses what passes 255 MiB).
  set_tests_properties(${target}_corpus PROPERTIES LABELS ${A_LABEL}
    ENVIRONMENT_MODIFICATION "ASAN_OPTIONS=path_list_append:max_allocation_size_mb=255")
endfunction()

# tw_module_resource(TARGET TYPE NAME FILE)
# Puts FILE into the shared library TARGET as its resource TYPE/NAME: a
# section ".resource/TYPE/NAME" of the file's bytes, added by objcopy after
# the link. The section is not loaded with the library; the control reads
# it from the file (viewer/module_resource.h). A change to FILE relinks.
function(tw_module_resource target type name file)
  set(section ".resource/${type}/${name}")
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_OBJCOPY} --add-section ${section}=${file} --set-section-flags ${section}=readonly
            $<TARGET_FILE:${target}>
    VERBATIM)
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${file})
endfunction()
