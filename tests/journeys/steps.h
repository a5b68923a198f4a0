#pragma once

#include <QAccessible>
#include <QApplication>
#include <QTest>

#include "journeys/person.h"
#include "support/test_support.h"

// Steps of the program that several journeys take the same way.
namespace steps {

// Logs in as the person does with a browser that approves at once: "Log in" in the app bar,
// then "Finish" once "Logging in finished!" shows. False, with me.why(), when a step fails.
inline bool logIn(Person& me) {
  using test_support::text;
  return me.click(text(QStringLiteral("Log in"), QString::fromUtf8("ログイン")), 10000) &&
         me.see(text(QStringLiteral("Logging in finished!"),
                     QString::fromUtf8("ログインが完了しました!")),
                10000) &&
         me.click(text(QStringLiteral("Finish"), QString::fromUtf8("完了")));
}

// What the focus is on, as assistive technology reads it.
inline QString focusName() {
  QWidget* focused = QApplication::focusWidget();
  QAccessibleInterface* face = focused ? QAccessible::queryAccessibleInterface(focused) : nullptr;
  return face ? face->text(QAccessible::Name) : QString();
}

// Tab (or Shift+Tab) until the focus is on what is read as `name`; false after a round.
inline bool tabTo(Person& me, const QString& name, bool backwards = false) {
  for (int step = 0; step < 60; ++step) {
    if (focusName() == name) {
      return true;
    }
    me.press(Qt::Key_Tab, backwards ? Qt::ShiftModifier : Qt::NoModifier);
  }
  return focusName() == name;
}

// tabTo() again and again until it succeeds (the button is enabled) or time runs out.
inline bool tabToWhenReady(Person& me, const QString& name, int timeoutMs = 15000) {
  return QTest::qWaitFor([&] { return tabTo(me, name); }, timeoutMs);
}

}  // namespace steps
