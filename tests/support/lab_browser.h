#pragma once

#include <QObject>
#include <QString>
#include <QUrl>

// The user's browser for the program's logins, played against the simulated cloud: while it
// exists it is the URL handler of "https", and it follows every URL the program opens at once
// (the simulated cloud approves or denies as it was started to).
class LabBrowser : public QObject {
  Q_OBJECT

 public:
  LabBrowser();
  ~LabBrowser() override;

  QString caFile;  // the simulated cloud's test CA
  int opened = 0;  // how many URLs the program opened

 public Q_SLOTS:
  void open(const QUrl& url);
};
