#pragma once

#include <QString>

#include "models/detached.h"

class QWidget;

// The one snack bar of the program: the message in a floating bar 300 wide with "Close".
void showStandardSnackBar(QWidget* anyWidgetOfWindow, const QString& message);

// What a screen that is not a wizard does with a failure that escaped work nobody awaits (see
// models/detached.h): the standard snack bar "An error occurred.".
FailureHandler snackBarOnFailure(QWidget* screen);
