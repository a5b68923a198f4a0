#pragma once

#include <QString>

// Keeps every log record of a test process in a file of its own, for the suite's check that no
// secret reaches a log in the clear.
//
// When ELVARO_TEST_LOG_DIR is set, every record the process logs, at every level, is appended to
// <ELVARO_TEST_LOG_DIR>/<ELVARO_TEST_NAME or the program's name>.<pid>.log as
// "<LEVEL> <category>: <message>" before it goes on to whatever handler is installed, so output
// looks as it did. Linked into every program that uses the test support library; nothing to call.
namespace log_capture {

// The file this process writes its records to, or an empty text when it keeps none.
QString filePath();

}  // namespace log_capture
