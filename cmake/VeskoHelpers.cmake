# Shared build rules: one call per library, test and benchmark.

function(vesko_apply_options target)
  if(VESKO_LINKER)
    target_link_options(${target} PRIVATE -fuse-ld=${VESKO_LINKER})
  endif()
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wno-missing-field-initializers)
  if(VESKO_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
  target_compile_definitions(${target} PRIVATE QT_NO_CAST_FROM_ASCII QT_NO_CAST_TO_ASCII
                             QT_NO_URL_CAST_FROM_STRING QT_NO_NARROWING_CONVERSIONS_IN_CONNECT
                             QT_NO_KEYWORDS QT_NO_FOREACH)
  if(VESKO_SANITIZE)
    target_compile_options(${target} PRIVATE -fsanitize=address,undefined -fno-omit-frame-pointer)
    if(VESKO_SHARED_LIBRARIES)
      # Qt WebEngine exports vtables of standard templates (shared_ptr control blocks) from code built without type
      # information; between shared objects the loader may bind ours to its copy, which the vptr check then takes
      # for a corrupt object. Address, bounds and arithmetic checks stay.
      target_compile_options(${target} PRIVATE -fno-sanitize=vptr)
    endif()
    target_link_options(${target} PRIVATE -fsanitize=address,undefined)
  endif()
endfunction()

# Headers nearly every file includes, parsed once per target instead of once per file.
set(VESKO_PRECOMPILED_HEADERS
    <QByteArray> <QDateTime> <QHash> <QJsonArray> <QJsonDocument> <QJsonObject> <QList> <QObject> <QPointer>
    <QString> <QStringList> <QUrl> <QVariant> <functional> <memory> <optional> <utility> <vector>)

# Every library reuses one build of these headers (vesko_library_pch): built per library, they cost each library
# ten seconds and, with the sanitizers, 150 MB of disk. OWN_PRECOMPILED_HEADERS for a library whose compile flags
# differ from the shared ones (a pkg-config library adding its own defines).
function(vesko_library_precompiled_headers target)
  if(NOT TARGET vesko_library_pch)
    file(WRITE ${PROJECT_BINARY_DIR}/vesko_library_pch.cpp "// Holds the precompiled headers that libraries reuse.\n")
    add_library(vesko_library_pch STATIC ${PROJECT_BINARY_DIR}/vesko_library_pch.cpp)
    target_link_libraries(vesko_library_pch PUBLIC Qt6::Core)
    vesko_apply_options(vesko_library_pch)
    target_precompile_headers(vesko_library_pch PRIVATE ${VESKO_PRECOMPILED_HEADERS})
  endif()
  target_precompile_headers(${target} REUSE_FROM vesko_library_pch)
endfunction()

# Every library's files are compiled together in batches of 16 (a clean build parses each header once per batch
# instead of once per file). Files of one library must therefore not share a file-local name: two .cpp files each
# defining kSomething or sizesFor() in an unnamed namespace collide, which shows as a redefinition error in
# Unity/unity_N_cxx.cxx. Name such helpers after their file instead.
# vesko_add_library(name SOURCES ... LINKS ... PRIVATE_LINKS ... [OWN_PRECOMPILED_HEADERS]): a static library of
# one src/ folder. LINKS are
# what its headers expose to dependants; PRIVATE_LINKS are used by its .cpp files only.
function(vesko_add_library name)
  cmake_parse_arguments(ARG "OWN_PRECOMPILED_HEADERS" "" "SOURCES;LINKS;PRIVATE_LINKS" ${ARGN})
  if(VESKO_SHARED_LIBRARIES)
    add_library(${name} SHARED ${ARG_SOURCES})
  else()
    add_library(${name} STATIC ${ARG_SOURCES})
  endif()
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_LINKS} PRIVATE ${ARG_PRIVATE_LINKS})
  if(VESKO_SHARED_LIBRARIES)
    # A static library hands its private dependencies on to whatever links it; a shared one does not. Tests rely on
    # the former (a store test opening the database file with SQLite itself), so shared builds link them the same.
    foreach(dependency IN LISTS ARG_PRIVATE_LINKS)
      target_link_libraries(${name} INTERFACE "$<LINK_ONLY:${dependency}>")
    endforeach()
  endif()
  vesko_apply_options(${name})
  if(ARG_OWN_PRECOMPILED_HEADERS)
    target_precompile_headers(${name} PRIVATE ${VESKO_PRECOMPILED_HEADERS})
  else()
    vesko_library_precompiled_headers(${name})
  endif()
  if(VESKO_UNITY_BUILD)
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${VESKO_UNITY_BATCH_SIZE})
    # g++ takes the batched .cpp files for headers and then warns about coroutine frames holding file-local types.
    target_compile_options(${name} PRIVATE -Wno-subobject-linkage)
  endif()
  if(VESKO_SANITIZE)
    target_link_options(${name} INTERFACE -fsanitize=address,undefined)
  endif()
endfunction()

# The precompiled headers every test (pch vesko_test_pch) or benchmark (vesko_bench_pch, built without sanitizers)
# reuses, built once. They hold no Qt Test header: qtest.h reads the per-test QT_TESTCASE_* and QT_*_LIB macros, and
# a header built with other values is not used.
function(vesko_reused_precompiled_headers target pch)
  if(NOT TARGET ${pch})
    file(WRITE ${PROJECT_BINARY_DIR}/${pch}.cpp "// Holds the precompiled headers that tests and benchmarks reuse.\n")
    add_library(${pch} STATIC ${PROJECT_BINARY_DIR}/${pch}.cpp)
    target_link_libraries(${pch} PUBLIC Qt6::Core Qt6::Network QCoro6::Core)
    vesko_apply_options(${pch})
    target_precompile_headers(${pch} PRIVATE ${VESKO_PRECOMPILED_HEADERS}
                              <QCoroTask> <QEventLoop> <QNetworkAccessManager> <QNetworkReply> <QTimer>)
  endif()
  target_link_libraries(${target} PRIVATE Qt6::Core Qt6::Network QCoro6::Core)
  target_precompile_headers(${target} REUSE_FROM ${pch})
endfunction()

# Test files are compiled together: up to VESKO_TESTS_PER_BUNDLE test files of one folder make one executable from
# one translation unit (the headers every test includes, Qt Test's and ours, are then parsed and their code generated
# once per bundle instead of once per test), and CTest still runs each test alone by name (`bundle tst_Name`), in its
# own process, so test names, filters, time limits and isolation stay as they were. Each bundle being a single
# translation unit, two test files of one bundle that define the same name fail to compile instead of meeting at
# link time. A test whose flags differ (NO_SHARED_PRECOMPILED_HEADERS), that defines its own main(), or that asks
# for STANDALONE (it gets its own compile definitions or dependencies) stays one executable of its own.
set(VESKO_TESTS_PER_BUNDLE 8 CACHE STRING "Test files compiled into one test executable (1: one executable per test)")

# The bundle of the current folder that takes the next test file, created when the last one is full.
function(vesko_test_bundle_for_next_test out_bundle)
  get_directory_property(bundle VESKO_TEST_BUNDLE)
  get_directory_property(size VESKO_TEST_BUNDLE_SIZE)
  get_directory_property(count VESKO_TEST_BUNDLE_COUNT)
  if(NOT count)
    set(count 0)
  endif()
  if(NOT bundle OR size GREATER_EQUAL VESKO_TESTS_PER_BUNDLE)
    math(EXPR count "${count} + 1")
    file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR}/tests ${CMAKE_CURRENT_SOURCE_DIR})
    string(MAKE_C_IDENTIFIER "tests_${folder}_${count}" bundle)
    add_executable(${bundle} ${PROJECT_SOURCE_DIR}/tests/support/TestBundleMain.cpp)
    target_link_libraries(${bundle} PRIVATE Qt6::Test)
    target_include_directories(${bundle} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
    target_compile_definitions(${bundle} PRIVATE VESKO_TEST_BUNDLE)
    vesko_apply_options(${bundle})
    vesko_reused_precompiled_headers(${bundle} vesko_test_pch)
    set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/${bundle}_autogen/mocs_compilation.cpp
                                PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
    # The whole bundle is one translation unit (batch size 0).
    set_target_properties(${bundle} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 0)
    target_compile_options(${bundle} PRIVATE -Wno-subobject-linkage)
    set(size 0)
    set_directory_properties(PROPERTIES VESKO_TEST_BUNDLE ${bundle} VESKO_TEST_BUNDLE_COUNT ${count})
  endif()
  math(EXPR size "${size} + 1")
  set_directory_properties(PROPERTIES VESKO_TEST_BUNDLE_SIZE ${size})
  set(${out_bundle} ${bundle} PARENT_SCOPE)
endfunction()

# vesko_add_test(tst_Name LINKS ... [SOURCES ...] [TIMEOUT s] [STANDALONE] [NO_SHARED_PRECOMPILED_HEADERS]): the Qt
# Test of tst_Name.cpp, registered with CTest under tst_Name. NO_SHARED_PRECOMPILED_HEADERS for a test whose compile
# flags differ from the shared ones (a pkg-config library adding its own defines): it then parses its headers itself.
function(vesko_add_test name)
  cmake_parse_arguments(ARG "NO_SHARED_PRECOMPILED_HEADERS;STANDALONE" "TIMEOUT" "SOURCES;LINKS" ${ARGN})
  file(STRINGS ${CMAKE_CURRENT_SOURCE_DIR}/${name}.cpp uses_test_main REGEX "^VESKO_(GUI_)?TEST_MAIN\\(")
  if(VESKO_TESTS_PER_BUNDLE GREATER 1 AND uses_test_main AND NOT ARG_STANDALONE
     AND NOT ARG_NO_SHARED_PRECOMPILED_HEADERS)
    vesko_test_bundle_for_next_test(executable)
    target_sources(${executable} PRIVATE ${name}.cpp ${ARG_SOURCES})
    target_link_libraries(${executable} PRIVATE ${ARG_LINKS})
    add_test(NAME ${name} COMMAND ${executable} ${name})
  else()
    add_executable(${name} ${name}.cpp ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE Qt6::Test ${ARG_LINKS})
    # Tests include their helpers as "support/…".
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
    vesko_apply_options(${name})
    if(NOT ARG_NO_SHARED_PRECOMPILED_HEADERS)
      vesko_reused_precompiled_headers(${name} vesko_test_pch)
    endif()
    # A test includes its own moc output, so the file moc generates beside it is nearly always empty: loading the
    # precompiled headers (over 150 MB with the sanitizers) would cost more than compiling it without them.
    set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/${name}_autogen/mocs_compilation.cpp
                                PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
    add_test(NAME ${name} COMMAND ${name})
  endif()
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  # One time limit per test: QtTest's own per-function limit (5 minutes) follows CTest's, so a long data-driven
  # function on a busy machine is stopped by the limit the test declares.
  set_tests_properties(${name} PROPERTIES TIMEOUT ${ARG_TIMEOUT}
                       ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_MEDIA_BACKEND=ffmpeg;VESKO_TEST_DATA=${PROJECT_SOURCE_DIR}/tests/data;VESKO_SITE_READER=$<TARGET_FILE:vesko-site-reader>;VESKO_MEDIA_MODULE=$<TARGET_FILE:vesko_media>;QTEST_FUNCTION_TIMEOUT=${ARG_TIMEOUT}000")
endfunction()

# vesko_add_bench(bench_name LINKS ...): one Google Benchmark program from bench_name.cpp.
function(vesko_add_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LINKS" ${ARGN})
  find_package(benchmark REQUIRED)
  add_executable(${name} ${name}.cpp ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE vesko_bench_support benchmark::benchmark ${ARG_LINKS})
  # A benchmark's own code is never instrumented: its figures are read from the release build. The test build runs
  # every row once, as briefly as the library allows (the libraries it links bring the sanitizer runtime): a row that
  # crashes or reports an error shows before anyone reads figures from it.
  set(VESKO_SANITIZE OFF)
  vesko_apply_options(${name})
  vesko_reused_precompiled_headers(${name} vesko_bench_pch)
  if(VESKO_BUILD_TESTS)
    add_test(NAME ${name} COMMAND ${name} --benchmark_min_time=0.001)
    set_tests_properties(${name} PROPERTIES LABELS bench TIMEOUT 1200 FAIL_REGULAR_EXPRESSION "ERROR OCCURRED"
                                            ENVIRONMENT VESKO_BENCH_SMOKE=1)
  endif()
endfunction()
