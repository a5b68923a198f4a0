#pragma once

#include <chrono>

// Every fixed wait of the program (polling periods, readiness waits, discovery ticks, transitions)
// goes through this one scale, so that tests and demos can run the same code faster.
// ELVARO_DELAY_SCALE in the environment sets it at start (1 = real time).
namespace delays {

double scale();
void setScale(double factor);
std::chrono::milliseconds scaled(std::chrono::milliseconds wait);

}  // namespace delays
