/*
 * Each opened URL is recorded and loaded by a detached coroutine, which reports the outcome
 * through `loaded` or `failure`.
 */
#include "support/system_browser.h"

#include "models/detached.h"

namespace {

QCoro::Task<> load(SystemBrowser* browser, QUrl url) {
  try {
    co_await browser->chromium->navigate(url);
    browser->loaded = true;
  } catch (const WebDriverError& error) {
    browser->failure = error.message();
  }
}

}  // namespace

void SystemBrowser::open(const QUrl& url) {
  opened.append(url);
  loaded = false;
  startDetached(this, load(this, url));
}
