#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

#include "support/webdriver.h"

// The system browser as the program sees it: registered as the URL handler of "https", every URL
// the program opens is loaded by a real headless Chromium.
class SystemBrowser : public QObject {
  Q_OBJECT

 public:
  WebDriver* chromium = nullptr;
  QList<QUrl> opened;
  bool loaded = false;
  QString failure;

 public Q_SLOTS:
  void open(const QUrl& url);
};
