# Precompiled headers. Most of a source file's compile time went to parsing Qt, QCoro and
# nlohmann/json again for every file; each family of targets now parses them once:
#   elvaro_models and elvaro_uis, the program's libraries, each its own (the nodiscard task type
#     comes first: it must precede QCoro's definition, see src/models/task_nodiscard.h);
#   the tests: one header for the tests of screens and one for the tests of models, each made by
#     a small target of its own (tests/CMakeLists.txt) and reused by every test program;
#   the lab programs: one each.
# ccache caches the objects built with them (ELVARO_CCACHE sets the sloppiness it needs).
# -DELVARO_PCH=OFF builds without them, which shows a file that does not include what it uses.
option(ELVARO_PCH "Precompile the heavy headers (Qt, QCoro, nlohmann/json)" ON)

set(ELVARO_PCH_CORE
  <QByteArray> <QDateTime> <QHash> <QList> <QLoggingCategory> <QMap> <QObject> <QPointer>
  <QString> <QStringList> <QTimer> <QUrl> <QHostAddress> <QTcpSocket> <QUdpSocket>
  <QNetworkAccessManager> <QNetworkReply>
  <algorithm> <chrono> <functional> <memory> <optional> <vector>
  <nlohmann/json.hpp>)
set(ELVARO_PCH_QCORO
  <qcoro/qcorotask.h> <qcoro/qcorotimer.h> <qcoro/qcorosignal.h> <qcoro/qcoronetworkreply.h>
  <qcoro/qcoroabstractsocket.h>)
set(ELVARO_PCH_WIDGETS
  <QApplication> <QWidget> <QLabel> <QPushButton> <QToolButton> <QLineEdit> <QCheckBox>
  <QComboBox> <QBoxLayout> <QPainter> <QScrollArea>)

# Precompiles the given headers for <target>.
function(elvaro_precompile target)
  if(ELVARO_PCH)
    target_precompile_headers(${target} PRIVATE ${ARGN})
  endif()
endfunction()

# <target> uses the precompiled header of <from>, whose compile options it shares.
function(elvaro_reuse_precompiled target from)
  if(ELVARO_PCH)
    target_precompile_headers(${target} REUSE_FROM ${from})
  endif()
endfunction()
