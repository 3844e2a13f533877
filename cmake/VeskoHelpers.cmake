# Shared build rules: one call per library, test and benchmark.

function(vesko_apply_options target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wno-missing-field-initializers)
  if(VESKO_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
  target_compile_definitions(${target} PRIVATE QT_NO_CAST_FROM_ASCII QT_NO_CAST_TO_ASCII
                             QT_NO_URL_CAST_FROM_STRING QT_NO_NARROWING_CONVERSIONS_IN_CONNECT
                             QT_NO_KEYWORDS QT_NO_FOREACH)
  if(VESKO_SANITIZE)
    target_compile_options(${target} PRIVATE -fsanitize=address,undefined -fno-omit-frame-pointer)
    target_link_options(${target} PRIVATE -fsanitize=address,undefined)
  endif()
endfunction()

# Headers nearly every file includes, parsed once per target instead of once per file.
set(VESKO_PRECOMPILED_HEADERS
    <QByteArray> <QDateTime> <QHash> <QJsonArray> <QJsonDocument> <QJsonObject> <QList> <QObject> <QPointer>
    <QString> <QStringList> <QUrl> <QVariant> <functional> <memory> <optional> <utility> <vector>)

# Libraries whose files are compiled together in batches of 16 (a clean build parses each header once per batch
# instead of once per file). Their files must not share a file-local name: two .cpp files of one library each
# defining kSomething or sizesFor() in an unnamed namespace collide, which shows as a redefinition error in
# Unity/unity_N_cxx.cxx. Libraries whose files repeat such names on purpose (one helper per template) stay out.
set(VESKO_UNITY_LIBRARIES vesko_store vesko_model vesko_backend vesko_ai vesko_ai_website vesko_assistant vesko_ui_theme
                          vesko_ui_onboarding)

# vesko_add_library(name SOURCES ... LINKS ... PRIVATE_LINKS ...): a static library of one src/ folder. LINKS are
# what its headers expose to dependants; PRIVATE_LINKS are used by its .cpp files only.
function(vesko_add_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LINKS;PRIVATE_LINKS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_LINKS} PRIVATE ${ARG_PRIVATE_LINKS})
  vesko_apply_options(${name})
  target_precompile_headers(${name} PRIVATE ${VESKO_PRECOMPILED_HEADERS})
  if(VESKO_UNITY_BUILD AND name IN_LIST VESKO_UNITY_LIBRARIES)
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 16)
    # g++ takes the batched .cpp files for headers and then warns about coroutine frames holding file-local types.
    target_compile_options(${name} PRIVATE -Wno-subobject-linkage)
  endif()
  if(VESKO_SANITIZE)
    target_link_options(${name} INTERFACE -fsanitize=address,undefined)
  endif()
endfunction()

# The precompiled headers every test and benchmark reuses, built once. They hold no Qt Test header: qtest.h reads
# the per-test QT_TESTCASE_* and QT_*_LIB macros, and a header built with other values is not used.
function(vesko_reused_precompiled_headers target)
  if(NOT TARGET vesko_test_pch)
    file(WRITE ${PROJECT_BINARY_DIR}/vesko_test_pch.cpp "// Holds the precompiled headers that tests reuse.\n")
    add_library(vesko_test_pch STATIC ${PROJECT_BINARY_DIR}/vesko_test_pch.cpp)
    target_link_libraries(vesko_test_pch PUBLIC Qt6::Core Qt6::Network QCoro6::Core)
    vesko_apply_options(vesko_test_pch)
    target_precompile_headers(vesko_test_pch PRIVATE ${VESKO_PRECOMPILED_HEADERS}
                              <QCoroTask> <QEventLoop> <QNetworkAccessManager> <QNetworkReply> <QTimer>)
  endif()
  target_link_libraries(${target} PRIVATE Qt6::Core Qt6::Network QCoro6::Core)
  target_precompile_headers(${target} REUSE_FROM vesko_test_pch)
endfunction()

# vesko_add_test(tst_Name LINKS ... [NO_SHARED_PRECOMPILED_HEADERS]): one Qt Test executable from tst_Name.cpp, registered
# with CTest. NO_SHARED_PRECOMPILED_HEADERS for a test whose compile flags differ from the shared ones (a pkg-config
# library adding its own defines): it then parses its headers itself.
function(vesko_add_test name)
  cmake_parse_arguments(ARG "NO_SHARED_PRECOMPILED_HEADERS" "TIMEOUT" "SOURCES;LINKS" ${ARGN})
  add_executable(${name} ${name}.cpp ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE Qt6::Test ${ARG_LINKS})
  # Tests include their helpers as "support/…".
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  vesko_apply_options(${name})
  if(NOT ARG_NO_SHARED_PRECOMPILED_HEADERS)
    vesko_reused_precompiled_headers(${name})
  endif()
  add_test(NAME ${name} COMMAND ${name})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT ${ARG_TIMEOUT}
                       ENVIRONMENT "QT_QPA_PLATFORM=offscreen;VESKO_TEST_DATA=${PROJECT_SOURCE_DIR}/tests/data")
endfunction()

# vesko_add_bench(bench_name LINKS ...): one Google Benchmark program from bench_name.cpp.
function(vesko_add_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LINKS" ${ARGN})
  find_package(benchmark REQUIRED)
  add_executable(${name} ${name}.cpp ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE benchmark::benchmark ${ARG_LINKS})
  vesko_apply_options(${name})
  vesko_reused_precompiled_headers(${name})
endfunction()
