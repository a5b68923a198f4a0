#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QString>
#include <QTest>
#include <QWidget>

#include "support/core_support.h"

// Helpers every test of screens uses, besides those of core_support.h.
namespace test_support {

// Sets up the application as the program does (theme, translations for the system locale) and
// returns the language chosen: "en" or "ja". Call once, from initTestCase.
QString initApplication();
// The language the test runs in.
QString language();
// The English text or the Japanese one, after the language the test runs in.
QString text(const QString& english, const QString& japanese);
// A loopback address of the test's own: 127.<english>.<third>.<number> in English and
// 127.<english + 1>.<third>.<number> in Japanese, so that both runs of a test can go on at once;
// `english` is the test's block in support/loopback.h.
QString ownHost(int english, int third, int number);

// The visible widget with this objectName under `root` (or any top-level widget), else nullptr.
template <typename T = QWidget>
T* find(const QString& objectName, QWidget* root = nullptr) {
  const auto matches = [&](QWidget* top) -> T* {
    if (top->objectName() == objectName && qobject_cast<T*>(top)) {
      return qobject_cast<T*>(top);
    }
    for (T* child : top->findChildren<T*>(objectName)) {
      if (child->isVisibleTo(top->window())) {
        return child;
      }
    }
    return nullptr;
  };
  if (root) {
    return matches(root);
  }
  for (QWidget* top : QApplication::topLevelWidgets()) {
    if (T* found = matches(top)) {
      return found;
    }
  }
  return nullptr;
}

// Clicks the visible, enabled button with this objectName; fails the test when there is none.
bool click(const QString& objectName, QWidget* root = nullptr);

}  // namespace test_support
