# Precompiled headers: most of a sanitizer build's compile time goes to parsing
# the same Qt, standard-library and JSON headers again for every source. Each
# library parses them once; the test programs, a hundred targets of one or two
# sources each, share one precompiled header per test folder. Configure with
# -DCMAKE_DISABLE_PRECOMPILE_HEADERS=ON to build without.

set(POS_PCH_STD <algorithm> <any> <chrono> <cmath> <exception> <functional> <map> <memory> <optional>
                <stdexcept> <string> <utility> <variant> <vector>)
set(POS_PCH_QT_CORE <QByteArray> <QDateTime> <QDebug> <QHash> <QList> <QObject> <QPointer> <QString>
                    <QStringList> <QTimer> <QUrl> <QVariant>)
set(POS_PCH_QT_WIDGETS <QApplication> <QDialog> <QFrame> <QHBoxLayout> <QLabel> <QLineEdit> <QListView>
                       <QPainter> <QPushButton> <QStackedWidget> <QToolButton> <QVBoxLayout> <QWidget>)
set(POS_PCH_JSON <nlohmann/json.hpp>)

set(POS_PCH_SERVICE ${POS_PCH_STD} ${POS_PCH_QT_CORE} <QSqlDatabase> <QSqlQuery> ${POS_PCH_JSON})
set(POS_PCH_CORE ${POS_PCH_STD} ${POS_PCH_QT_CORE} <QCoro/QCoroTask> ${POS_PCH_JSON})
set(POS_PCH_UI ${POS_PCH_CORE} ${POS_PCH_QT_WIDGETS})

# Every test program takes the project's wait bounds first (see the header): from
# its precompiled header, or as a forced include when headers are not precompiled.
# Named by the include path, not by an absolute one, so that the precompiled
# header of one clone is the same as another's and a compiler cache keeps it.
set(POS_TEST_INCLUDE_DIR ${PROJECT_SOURCE_DIR}/tests)
set(POS_TEST_WAIT_BOUNDS ${POS_TEST_INCLUDE_DIR}/waitbounds.h)
set(POS_PCH_SERVICE_TESTS ${POS_PCH_SERVICE} <QTest> <QNetworkAccessManager> <QNetworkReply> <waitbounds.h>)
set(POS_PCH_CLIENT_TESTS ${POS_PCH_UI} <QTest> <QSignalSpy> <QStandardPaths> <waitbounds.h>)

# ccache keeps sources that use a precompiled header only when the preprocessor
# names the header it used (GCC's -fpch-preprocess) and its sloppiness allows it
# (CCACHE_SLOPPINESS=pch_defines,time_macros, which scripts/test sets).
if(NOT CMAKE_DISABLE_PRECOMPILE_HEADERS AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU"
   AND CMAKE_CXX_COMPILER_LAUNCHER MATCHES "ccache")
  add_compile_options(-fpch-preprocess)
endif()

# The test programs' sanitizer exit step, compiled once for all of them.
if(POS_SANITIZE AND POS_BUILD_TESTS AND NOT TARGET pos_sanitizerexit)
  add_library(pos_sanitizerexit OBJECT ${PROJECT_SOURCE_DIR}/tests/sanitizerexit.cpp)
  set_target_properties(pos_sanitizerexit PROPERTIES AUTOMOC OFF)
  target_link_libraries(pos_sanitizerexit PRIVATE pos_warnings)
endif()

# Sets up a test program: the shared precompiled header of its folder (made by the
# folder's first program, `owner_var` names the variable that keeps it) and the
# sanitizer exit step.
function(pos_test_program target headers owner_var)
  if(POS_SANITIZE)
    target_link_libraries(${target} PRIVATE pos_sanitizerexit)
  endif()
  if(CMAKE_DISABLE_PRECOMPILE_HEADERS)
    target_compile_options(${target} PRIVATE "SHELL:-include ${POS_TEST_WAIT_BOUNDS}")
  elseif(${owner_var})
    target_precompile_headers(${target} REUSE_FROM ${${owner_var}})
  else()
    target_precompile_headers(${target} PRIVATE ${${headers}})
    set(${owner_var} ${target} PARENT_SCOPE)
  endif()
endfunction()
