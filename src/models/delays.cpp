/*
 * Multiplies waits by one shared factor, read from the environment on first use and replaceable
 * through setScale.
 */
#include "models/delays.h"

#include <QString>
#include <cmath>

namespace delays {
namespace {

double readScaleFromEnvironment() {
  bool ok = false;
  const double factor = qEnvironmentVariable("ELVARO_DELAY_SCALE").toDouble(&ok);
  // Unset, unparsable or negative text falls back to 1; 0 is accepted.
  return ok && factor >= 0 ? factor : 1.0;
}

double& currentScale() {
  static double factor = readScaleFromEnvironment();
  return factor;
}

}  // namespace

double scale() {
  return currentScale();
}

void setScale(double factor) {
  currentScale() = factor < 0 ? 0 : factor;
}

std::chrono::milliseconds scaled(std::chrono::milliseconds wait) {
  // Rounds to nearest: 5 ms at 0.1 becomes 1 ms, at 0.05 becomes 0.
  return std::chrono::milliseconds(std::llround(static_cast<double>(wait.count()) * scale()));
}

}  // namespace delays
