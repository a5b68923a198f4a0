#include "support/log_capture.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QtGlobal>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

// Where the records are taken. QTest puts its own message handler in place for the run; it
// neither passes records on to the handler before it nor shows the ones a test declared as
// expected, and some tests put in handlers that keep records to themselves. A tee of standard
// output would miss all of those. So this file stands in front of whichever handler is installed:
// it defines qInstallMessageHandler in the test program, which takes precedence over Qt's own for
// every caller (QTest included), keeps the handler asked for as the next one in line, and leaves
// its own recording handler installed in Qt. Without ELVARO_TEST_LOG_DIR it only hands the call
// on to Qt.

namespace {

using InstallFunction = QtMessageHandler (*)(QtMessageHandler);

struct Capture {
  InstallFunction qtInstall = nullptr;
  std::FILE* file = nullptr;
  std::string path;
  std::mutex writing;
  // The handler the process asked for last (Qt's default one until it asks for any).
  std::atomic<QtMessageHandler> next{nullptr};
  QtMessageHandler qtDefault = nullptr;
};

[[noreturn]] void giveUp(const std::string& reason) {
  std::fprintf(stderr, "log capture: %s\n", reason.c_str());
  std::fflush(stderr);
  std::_Exit(70);
}

const char* levelName(QtMsgType type) {
  switch (type) {
    case QtDebugMsg:
      return "FINE";
    case QtInfoMsg:
      return "INFO";
    case QtWarningMsg:
      return "WARNING";
    case QtCriticalMsg:
      return "SEVERE";
    case QtFatalMsg:
      return "FATAL";
  }
  return "INFO";
}

Capture& capture();

void record(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  Capture& state = capture();
  const QByteArray line = QByteArray(levelName(type)) + ' ' +
                          QByteArray(context.category ? context.category : "default") + ": " +
                          message.toUtf8() + '\n';
  {
    const std::lock_guard lock(state.writing);
    std::fwrite(line.constData(), 1, size_t(line.size()), state.file);
    // Flushed at once: a test that crashes or is killed on timeout keeps what it logged.
    std::fflush(state.file);
  }
  state.next.load()(type, context, message);
}

Capture& capture() {
  static Capture* const state = [] {
    auto* created = new Capture;  // lives as long as the process: records come until its end
    // Qt's own function; the name is that of qInstallMessageHandler(QtMessageHandler).
    created->qtInstall = reinterpret_cast<InstallFunction>(dlsym(
        RTLD_NEXT, "_Z22qInstallMessageHandlerPFv9QtMsgTypeRK18QMessageLogContextRK7QStringE"));
    if (!created->qtInstall) {
      giveUp("Qt's qInstallMessageHandler was not found");
    }
    const char* folder = std::getenv("ELVARO_TEST_LOG_DIR");
    if (!folder || !*folder) {
      return created;
    }
    if (::mkdir(folder, 0755) != 0 && errno != EEXIST) {
      giveUp(std::string("cannot create ") + folder + ": " + std::strerror(errno));
    }
    const char* name = std::getenv("ELVARO_TEST_NAME");
    created->path = std::string(folder) + '/' +
                    (name && *name ? name : program_invocation_short_name) + '.' +
                    std::to_string(::getpid()) + ".log";
    // Not inherited by the programs a test starts (lab programs): the file is this process's.
    created->file = std::fopen(created->path.c_str(), "ae");
    if (!created->file) {
      giveUp("cannot write " + created->path + ": " + std::strerror(errno));
    }
    // Qt answers with its default handler when none was installed before.
    created->qtDefault = created->qtInstall(record);
    if (!created->qtDefault) {
      giveUp("Qt named no default message handler");
    }
    created->next = created->qtDefault;
    return created;
  }();
  return *state;
}

// Records from the very start, also those logged before the test's main function runs.
[[maybe_unused]] const bool started = (capture(), true);

}  // namespace

QtMessageHandler qInstallMessageHandler(QtMessageHandler handler) {
  Capture& state = capture();
  if (!state.file) {
    return state.qtInstall(handler);
  }
  return state.next.exchange(handler ? handler : state.qtDefault);
}

namespace log_capture {

QString filePath() {
  return QString::fromStdString(capture().path);
}

}  // namespace log_capture
