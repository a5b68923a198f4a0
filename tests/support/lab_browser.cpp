/*
 * Receives the https links opened through QDesktopServices while the object lives, counts them and
 * hands them to LabCloud::playBrowser().
 */
#include "support/lab_browser.h"

#include <QDesktopServices>

#include "support/lab_cloud.h"

LabBrowser::LabBrowser() {
  QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "open");
}

LabBrowser::~LabBrowser() {
  QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
}

void LabBrowser::open(const QUrl& url) {
  ++opened;
  LabCloud::playBrowser(url, caFile);
}
