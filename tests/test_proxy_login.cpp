// The login through a company proxy that asks for a user name and password (tinyproxy with Basic
// authentication, tunnelling port 443 only), as a user meets it: the program asks, a wrong pair is
// asked again with the proxy's refusal shown, the right one logs the user in.
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include "models/app_states.h"
#include "support/lab_browser.h"
#include "support/lab_cloud.h"
#include "support/lab_proxy.h"
#include "support/loopback.h"
#include "support/test_support.h"
#include "uis/home_page.h"

using test_support::find;
using test_support::text;

namespace {
// The proxy listens here, and with ":8888" added the same constant becomes the name that the
// prompt has to show, so both follow one value.
const QString kProxy = loopback::address(loopback::proxyLogin, 0, 1);
}  // namespace

class TestProxyLogin : public QObject {
  Q_OBJECT

  std::unique_ptr<LabCloud> lab_;
  // Declared after lab_ and so destroyed before it: the proxy goes away while the cloud behind it
  // still runs.
  std::unique_ptr<LabProxy> proxy_;
  LabBrowser browser_;
  CommonState& state_ = AppStates::commonStateProvider();

  // Enters a pair in the proxy's prompt once it shows.
  void answerPrompt(HomePage& page, const QString& user, const QString& password) {
    // A failed QVERIFY leaves only this helper; the calling slot goes on and stops at its own next
    // check.
    QVERIFY(test_support::waitUntil([&] {
      auto* field = find<QLineEdit>(QStringLiteral("proxyUserField"), &page);
      return field && field->isVisible();
    }));
    // keyClicks types into what the field already holds. On the second call a kept "alice" would
    // turn into "alicealice", so the prompt has to come back with its old text cleared or
    // selected.
    QTest::keyClicks(find<QLineEdit>(QStringLiteral("proxyUserField"), &page), user);
    QTest::keyClicks(find<QLineEdit>(QStringLiteral("proxyPasswordField"), &page), password);
    QVERIFY(test_support::click(QStringLiteral("okButton"), &page));
  }

 private Q_SLOTS:
  void initTestCase() {
    test_support::initApplication();
    // Port 443 has to match the {443} given to the proxy below, which tunnels nothing else. The
    // user named here is also the address compared with page.email() at the end.
    lab_ =
        LabCloud::start({QStringLiteral("--port"), QStringLiteral("443"), QStringLiteral("--user"),
                         QStringLiteral("installer@example.com:pw"), QStringLiteral("--project"),
                         QStringLiteral("p-1:Tokyo office"), QStringLiteral("--auto-approve"),
                         QStringLiteral("installer@example.com")});
    QVERIFY(lab_);
    proxy_ = LabProxy::start(
        {kProxy, 8888, std::pair{QStringLiteral("alice"), QStringLiteral("s3cret")}, {443}});
    QVERIFY(proxy_);
    browser_.caFile = lab_->caFile();
    // The environment belongs to the whole process and is filled in before the slot builds its
    // HomePage, so the page starts with the lab's host, its CA file and the proxy already in
    // place.
    qputenv("ELVARO_CLOUD_HOST", lab_->settings().host.toUtf8());
    qputenv("ELVARO_CLOUD_CA_FILE", lab_->settings().extraCaFile.toUtf8());
    qputenv("https_proxy", proxy_->url());
  }

  void cleanupTestCase() { qunsetenv("https_proxy"); }

  void wrongPairAskedAgainThenLoggedIn() {
    HomePage page;
    page.resize(900, 640);
    page.show();
    QVERIFY(test_support::waitUntil([&] { return page.initialized(); }));
    QVERIFY(test_support::click(QStringLiteral("logInButton"), &page));

    const QString name = kProxy + QStringLiteral(":8888");
    QVERIFY(test_support::waitUntil([&] { return find(QStringLiteral("proxyText"), &page); }));
    QCOMPARE(find<QLabel>(QStringLiteral("proxyText"), &page)->text(),
             text(QStringLiteral("The proxy %1 asks for a user name and password to reach the "
                                 "cloud service."),
                  QString::fromUtf8("プロキシ %1 がクラウドサービスに接続するためのユーザー名と"
                                    "パスワードを求めています。"))
                 .arg(name));
    // No refusal may show yet; otherwise the text awaited below would not prove that it came from
    // the wrong pair.
    QVERIFY(!find(QStringLiteral("proxyRefusalText"), &page));
    answerPrompt(page, QStringLiteral("alice"), QStringLiteral("wrong"));

    // Asked again, with what the proxy said.
    QVERIFY(test_support::waitUntil([&] {
      auto* refusal = find<QLabel>(QStringLiteral("proxyRefusalText"), &page);
      return refusal && refusal->isVisible();
    }));
    const QString refusal = find<QLabel>(QStringLiteral("proxyRefusalText"), &page)->text();
    // The English lead-in has 26 characters and the Japanese one 24, so a size above 40 leaves at
    // least 15 or 17 for the proxy's own words. The password just typed must not be repeated
    // there.
    QVERIFY2(refusal.startsWith(
                 text(QStringLiteral("It refused the last ones: "),
                      QString::fromUtf8("前回のユーザー名とパスワードは拒否されました: "))) &&
                 refusal.size() > 40 && !refusal.contains(QStringLiteral("wrong")),
             qPrintable(refusal));
    answerPrompt(page, QStringLiteral("alice"), QStringLiteral("s3cret"));

    QVERIFY(test_support::waitUntil([&] { return find(QStringLiteral("finishButton"), &page); }));
    test_support::click(QStringLiteral("finishButton"), &page);
    QVERIFY(test_support::waitUntil([&] { return state_.loggedIn(); }));
    QCOMPARE(page.email(), QStringLiteral("installer@example.com"));
    // Without this check a login that went straight to the cloud would pass as well.
    QVERIFY(!proxy_->requests().isEmpty());
  }
};

QTEST_MAIN(TestProxyLogin)
#include "test_proxy_login.moc"
