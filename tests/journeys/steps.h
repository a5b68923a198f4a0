#pragma once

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

}  // namespace steps
