include(${CMAKE_CURRENT_LIST_DIR}/vx_ranks.cmake)

# vx_declare_layer(<folder> <target> <deps...>)
# Records which target a source folder builds, its rank and the targets it
# declares as dependencies; scripts/check_layers.py holds every #include to
# them and every dependency to the ranks.
function(vx_declare_layer folder target)
  list(JOIN ARGN "," deps)
  vx_layer_rank(${target} rank)
  set_property(GLOBAL APPEND PROPERTY VX_LAYERS "${folder} ${target} ${rank} ${deps}")
endfunction()

# vx_program_module(<target> <output name> SOURCES <files...> LIBS <libraries...>)
# A module the program opens on first use (platform/module_loader.h) around an
# outside library: only its entry is exported, so the module's classes stay
# its own, and every symbol is resolved at link time (not in the fuzz build,
# whose sanitizer runtime is the program's).
function(vx_program_module target output)
  cmake_parse_arguments(M "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${target} MODULE ${M_SOURCES})
  set_target_properties(${target} PROPERTIES OUTPUT_NAME ${output} CXX_VISIBILITY_PRESET hidden
                        VISIBILITY_INLINES_HIDDEN ON)
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${target} PRIVATE ${M_LIBS})
  if(NOT VX_FUZZ)
    target_link_options(${target} PRIVATE -Wl,--no-undefined)
  endif()
endfunction()

# vx_write_layers(<file>)
# Writes the recorded folders, one "folder target rank dep,dep,..." line each.
function(vx_write_layers file)
  get_property(layers GLOBAL PROPERTY VX_LAYERS)
  list(JOIN layers "\n" text)
  file(WRITE ${file} "${text}\n")
endfunction()

# The Qt headers the windows use, precompiled once in a holder target whose
# result every window library and UI test program reuses (one compile of
# them per build instead of one per file or per target). GoogleTest is left
# out: precompiling it saved nothing per test file here.
set(VX_QT_PCH
  <QAbstractButton> <QApplication> <QCheckBox> <QComboBox> <QDialog> <QEvent> <QFrame> <QGroupBox>
  <QGuiApplication> <QHBoxLayout> <QKeyEvent> <QLabel> <QLineEdit> <QListWidget> <QMessageBox>
  <QMouseEvent> <QPainter> <QPlainTextEdit> <QPointer> <QPushButton> <QRadioButton> <QScreen>
  <QSlider> <QString> <QTimer> <QVBoxLayout> <QWidget>)
file(WRITE ${CMAKE_BINARY_DIR}/vx_qt_pch.cpp "")
add_library(vx_qt_pch STATIC ${CMAKE_BINARY_DIR}/vx_qt_pch.cpp)
target_link_libraries(vx_qt_pch PRIVATE Qt6::Widgets)
target_precompile_headers(vx_qt_pch PRIVATE ${VX_QT_PCH})

# The test programs' own headers (GoogleTest and the standard headers most
# tests use), precompiled once for all logic test programs and once, with the
# Qt headers above, for all window test programs. Test programs are compiled
# as position-independent code like the libraries, so one header serves both.
set(VX_TEST_PCH <gtest/gtest.h> <algorithm> <array> <cstdint> <cstring> <filesystem> <fstream> <functional>
    <map> <memory> <set> <sstream> <string> <thread> <vector>)
if(VX_TESTS)
  file(WRITE ${CMAKE_BINARY_DIR}/vx_test_pch.cpp "")
  add_library(vx_test_pch STATIC ${CMAKE_BINARY_DIR}/vx_test_pch.cpp)
  target_link_libraries(vx_test_pch PRIVATE GTest::gtest)
  target_precompile_headers(vx_test_pch PRIVATE ${VX_TEST_PCH})
  file(WRITE ${CMAKE_BINARY_DIR}/vx_test_ui_pch.cpp "")
  add_library(vx_test_ui_pch STATIC ${CMAKE_BINARY_DIR}/vx_test_ui_pch.cpp)
  target_link_libraries(vx_test_ui_pch PRIVATE Qt6::Widgets GTest::gtest)
  target_precompile_headers(vx_test_ui_pch PRIVATE ${VX_QT_PCH} ${VX_TEST_PCH})
endif()

# vx_test_program(<target> [UI])
# Gives a test program the precompiled headers of its kind.
function(vx_test_program target)
  cmake_parse_arguments(A "UI" "" "" ${ARGN})
  target_compile_options(${target} PRIVATE -fPIC)
  if(A_UI)
    target_precompile_headers(${target} REUSE_FROM vx_test_ui_pch)
  else()
    target_precompile_headers(${target} REUSE_FROM vx_test_pch)
  endif()
endfunction()

# vx_unity(<target> <sources...>)
# Compiles the given .cpp files of <target> VX_UNITY_BATCH at a time, each
# batch one generated file that includes them: the precompiled headers, which
# every compile maps anew (the window ones are some 200 MB), and the headers
# the files share are then read once per batch instead of once per file.
# CMake's own unity build names the files by absolute path, which would keep
# a clone in another folder from sharing the compiler cache; these batch
# files include them relative to the project folder. The batches are made
# once the folder's CMakeLists.txt has been read, so a file given compile
# settings of its own there, or SKIP_UNITY_BUILD_INCLUSION, stays alone.
# Files of one target share their batch's namespace: names with internal
# linkage (anonymous namespace, static) must differ between them.
# -DVX_UNITY=OFF compiles every file alone.
option(VX_UNITY "Compile the libraries' and test programs' files in batches" ON)
set(VX_UNITY_BATCH 8 CACHE STRING "Files per batch of a batched compile")
function(vx_unity target)
  if(NOT VX_UNITY)
    return()
  endif()
  foreach(src ${ARGN})
    get_filename_component(src ${src} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    set_property(TARGET ${target} APPEND PROPERTY VX_UNITY_SOURCES ${src})
  endforeach()
  get_property(queued TARGET ${target} PROPERTY VX_UNITY_QUEUED)
  if(NOT queued)
    set_property(TARGET ${target} PROPERTY VX_UNITY_QUEUED ON)
    # A deferred call reads its arguments when it runs: pass the name itself.
    cmake_language(EVAL CODE "cmake_language(DEFER CALL vx_unity_batches [[${target}]])")
  endif()
endfunction()

function(vx_unity_batches target)
  get_property(srcs TARGET ${target} PROPERTY VX_UNITY_SOURCES)
  set(pool)
  foreach(src ${srcs})
    get_source_file_property(skip ${src} SKIP_UNITY_BUILD_INCLUSION)
    get_source_file_property(defs ${src} COMPILE_DEFINITIONS)
    get_source_file_property(opts ${src} COMPILE_OPTIONS)
    get_source_file_property(incs ${src} INCLUDE_DIRECTORIES)
    if(NOT skip AND NOT defs AND NOT opts AND NOT incs)
      list(APPEND pool ${src})
    endif()
  endforeach()
  list(LENGTH pool count)
  if(count LESS 2)
    return()
  endif()
  # Files that include one of VX_UNITY_APART (headers whose text differs
  # between checkouts, so their includers miss the compiler cache in another
  # folder) are batched apart from the rest: few batches miss, not many.
  set(common)
  set(apart)
  foreach(src ${pool})
    set(is_apart FALSE)
    if(VX_UNITY_APART)
      file(STRINGS ${src} includes REGEX "^#include \"")
      foreach(header ${VX_UNITY_APART})
        string(FIND "${includes}" "\"${header}\"" at)
        if(at GREATER -1)
          set(is_apart TRUE)
        endif()
      endforeach()
    endif()
    if(is_apart)
      list(APPEND apart ${src})
    else()
      list(APPEND common ${src})
    endif()
  endforeach()
  set(batches)
  if(target MATCHES "_tests$")
    vx_unity_write(${target} 0 batches ${common})
    list(LENGTH batches first)
    vx_unity_write(${target} ${first} batches ${apart})
  else()
    vx_unity_pack(${target} 0 batches ${common})
    list(LENGTH batches first)
    vx_unity_pack(${target} ${first} batches ${apart})
  endif()
  set_source_files_properties(${pool} PROPERTIES HEADER_FILE_ONLY ON)
  target_sources(${target} PRIVATE ${batches})
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR})
endfunction()

# vx_unity_pack(<target> <first index> <list var> <sources...>)
# Sorts a library's sources into batches whose names cannot meet (see
# scripts/unity_batches.py): library files keep helpers of the same name in
# anonymous namespaces, which test programs' files mostly do not. A batch that
# no longer compiles after a new clashing name is sorted again by re-running
# CMake (any change to the folder's CMakeLists.txt or a new file does so).
find_program(VX_PYTHON python3 HINTS /usr/bin REQUIRED)
set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/scripts/unity_batches.py)
function(vx_unity_pack target first out)
  if(NOT ARGN)
    return()
  endif()
  execute_process(
    COMMAND ${VX_PYTHON} ${PROJECT_SOURCE_DIR}/scripts/unity_batches.py ${PROJECT_SOURCE_DIR}
            ${CMAKE_CURRENT_BINARY_DIR}/${target}_unity ${target} ${first} ${VX_UNITY_BATCH} ${ARGN}
    OUTPUT_VARIABLE made RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "unity_batches.py failed for ${target}")
  endif()
  string(STRIP "${made}" made)
  string(REPLACE "\n" ";" made "${made}")
  set(${out} ${${out}} ${made} PARENT_SCOPE)
endfunction()

# vx_unity_write(<target> <first index> <list var> <sources...>)
# Writes the sources into as few batches as the size allows, filled evenly
# and in file-name order, and appends the batch files to <list var>.
function(vx_unity_write target first out)
  set(files ${ARGN})
  list(LENGTH files count)
  if(count EQUAL 0)
    return()
  endif()
  math(EXPR nbatches "(${count} + ${VX_UNITY_BATCH} - 1) / ${VX_UNITY_BATCH}")
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/${target}_unity)
  set(batches ${${out}})
  set(i 0)
  set(index 0)
  set(text "")
  foreach(src ${files})
    file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${src})
    string(APPEND text "#include \"${rel}\"\n")
    math(EXPR i "${i} + 1")
    math(EXPR next "${i} * ${nbatches} / ${count}")
    if(NOT next EQUAL index OR i EQUAL count)
      math(EXPR n "${first} + ${index}")
      # Written only when its text changes, so a new configure compiles nothing again.
      file(CONFIGURE OUTPUT ${dir}/batch_${n}.cpp CONTENT "// Generated by CMake: one batch of ${target}.\n${text}" @ONLY)
      list(APPEND batches ${dir}/batch_${n}.cpp)
      set(text "")
      set(index ${next})
    endif()
  endforeach()
  set(${out} ${batches} PARENT_SCOPE)
endfunction()

# vx_folder_library(<name> DEPS <libs...> UI_DEPS <libs...>)
# Builds <name> from the .cpp files of the current folder and <name>_ui from
# those of its ui/ folder (Qt Widgets). A folder without files of a kind gets
# an interface target, so dependants link it the same way before it grows.
# Both compile their files in batches (vx_unity).
function(vx_folder_library name)
  cmake_parse_arguments(A "" "" "DEPS;UI_DEPS" ${ARGN})
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  vx_declare_layer(${folder} ${name} ${A_DEPS})
  vx_declare_layer(${folder}/ui ${name}_ui ${name} ${A_UI_DEPS})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(srcs)
    add_library(${name} STATIC ${srcs})
    vx_unity(${name} ${srcs})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${A_DEPS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${A_DEPS})
  endif()
  file(GLOB uisrcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/ui/*.cpp)
  # Headers are listed too, so moc sees every Q_OBJECT class after a glob re-check.
  file(GLOB uihdrs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/ui/*.h)
  if(uisrcs)
    add_library(${name}_ui STATIC ${uisrcs} ${uihdrs})
    vx_unity(${name}_ui ${uisrcs})
    set_target_properties(${name}_ui PROPERTIES AUTOMOC ON)
    target_precompile_headers(${name}_ui REUSE_FROM vx_qt_pch)
    target_link_libraries(${name}_ui PUBLIC ${name} ${A_UI_DEPS} Qt6::Widgets)
  else()
    add_library(${name}_ui INTERFACE)
    target_link_libraries(${name}_ui INTERFACE ${name} ${A_UI_DEPS} Qt6::Widgets)
  endif()
endfunction()

# The tests of a test program for ctest; those matching `locked` (a gtest
# filter, may be empty) take the RESOURCE_LOCK `lock`; those matching the
# optional fourth argument (a gtest filter) run alone (RUN_SERIAL): they
# compare window geometry that a loaded machine lays out at another moment.
function(vx_discover_tests target locked lock)
  set(serial "${ARGV3}")
  set(others "")
  foreach(f IN ITEMS ${locked} ${serial})
    if(f)
      if(others)
        set(others "${others}:${f}")
      else()
        set(others "${f}")
      endif()
    endif()
  endforeach()
  if(others)
    gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 TEST_FILTER "-${others}")
  else()
    gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60)
  endif()
  if(locked)
    gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 TEST_FILTER "${locked}" PROPERTIES RESOURCE_LOCK ${lock})
  endif()
  if(serial)
    gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 TEST_FILTER "${serial}" PROPERTIES RUN_SERIAL TRUE)
  endif()
endfunction()

# vx_folder_tests(<folder> LIBS <libs...> [LOCKED <gtest filter> LOCK <name>]
#                 [UI_LOCKED <gtest filter> UI_LOCK <name>] [UI_SERIAL <gtest filter>])
# One test executable per source folder from tests/<folder>/*_test.cpp, and one
# for tests/<folder>/ui/*_test.cpp that runs under Qt's offscreen platform.
# Tests matching LOCKED (UI_LOCKED for the offscreen ones) share a machine-wide
# resource (a server they start, maps of fixed names): they take the ctest
# RESOURCE_LOCK named LOCK (UI_LOCK), so no two run at once.
function(vx_folder_tests folder)
  cmake_parse_arguments(A "" "LOCKED;LOCK;UI_LOCKED;UI_LOCK;UI_SERIAL" "LIBS;UI_LIBS" ${ARGN})
  string(REPLACE "/" "_" base ${folder})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*_test.cpp)
  if(srcs)
    add_executable(${base}_tests ${srcs})
    vx_unity(${base}_tests ${srcs})
    target_link_libraries(${base}_tests PRIVATE ${A_LIBS} "$<LINK_LIBRARY:WHOLE_ARCHIVE,vx_test_support>" GTest::gtest GTest::gmock GTest::gtest_main)
    vx_test_program(${base}_tests)
    vx_discover_tests(${base}_tests "${A_LOCKED}" "${A_LOCK}")
  endif()
  file(GLOB uisrcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/ui/*_test.cpp)
  if(uisrcs)
    add_executable(${base}_ui_tests ${uisrcs})
    vx_unity(${base}_ui_tests ${uisrcs})
    set_target_properties(${base}_ui_tests PROPERTIES AUTOMOC ON)
    vx_test_program(${base}_ui_tests UI)
    target_link_libraries(${base}_ui_tests PRIVATE ${A_LIBS} ${A_UI_LIBS} vx_test_support_ui GTest::gtest GTest::gmock)
    vx_discover_tests(${base}_ui_tests "${A_UI_LOCKED}" "${A_UI_LOCK}" "${A_UI_SERIAL}")
  endif()
endfunction()
