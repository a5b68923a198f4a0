#include "uis/about_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QTextBrowser>
#include <QVBoxLayout>

#include "uis/icons.h"

namespace {

// Both strings end up in HTML as they stand, so an entry containing < or & must be written with
// entities.
struct Library {
  const char* name;
  const char* license;
};

// The libraries compiled into or shipped with the program.
constexpr Library libraries[] = {
    {"Qt 6 (Core, Gui, Widgets, Network, Svg, HTTP Server)", "LGPL-3.0-only"},
    {"QCoro", "MIT"},
    {"nlohmann/json", "MIT"},
    {"OpenSSL 3", "Apache-2.0"},
    {"zlib", "Zlib"},
    {"QtKeychain", "BSD-3-Clause"},
    {"Boost.Stacktrace", "BSL-1.0"},
};

}  // namespace

AboutDialog::AboutDialog(QString version, QWidget* parent)
    : WizardDialog({.title = tr("About this application"),
                    .wideSize = QSize(420, 160),
                    .fullScreenWhenNarrow = false,
                    .barrier = Barrier::dimmedDismissible},
                   parent),
      version_(std::move(version)) {}

WizardStep AboutDialog::buildStep() {
  if (step_ == Step::licenses) {
    return {
        licensesColumn(),
        {{tr("Back"), QStringLiteral("backButton"),
          [this] {
            step_ = Step::about;
            render();
          }},
         {tr("Close"), QStringLiteral("closeButton"), [this] { closeDialog(); }, false, {}, true}}};
  }
  return {
      aboutColumn(),
      {{tr("View licenses"), QStringLiteral("viewLicensesButton"),
        [this] {
          step_ = Step::licenses;
          render();
        }},
       {tr("Close"), QStringLiteral("closeButton"), [this] { closeDialog(); }, false, {}, true}}};
}

QWidget* AboutDialog::aboutColumn() const {
  auto* column = new QWidget;
  auto* row = new QHBoxLayout(column);
  row->setSpacing(24);
  auto* icon = new QLabel(column);
  icon->setObjectName(QStringLiteral("aboutIcon"));
  icon->setPixmap(icons::application().pixmap(QSize(64, 64)));
  row->addWidget(icon, 0, Qt::AlignTop);
  auto* texts = new QVBoxLayout;
  auto* name = new QLabel(QStringLiteral("Elvaro Assistant"), column);
  name->setObjectName(QStringLiteral("aboutName"));
  name->setWordWrap(true);  // a larger font takes a second line in a narrow box
  QFont nameFont = name->font();
  nameFont.setPointSizeF(nameFont.pointSizeF() * 1.5);
  name->setFont(nameFont);
  auto* version = new QLabel(version_, column);
  version->setObjectName(QStringLiteral("aboutVersion"));
  auto* legal = new QLabel(QStringLiteral("© 2026 Elvaro"), column);
  legal->setObjectName(QStringLiteral("aboutLegal"));
  texts->addWidget(name);
  texts->addWidget(version);
  texts->addSpacing(18);
  texts->addWidget(legal);
  texts->addStretch(1);
  row->addLayout(texts, 1);
  return column;
}

QWidget* AboutDialog::licensesColumn() {
  auto* list = new QTextBrowser;
  list->setObjectName(QStringLiteral("licensesList"));
  QString html;
  for (const Library& library : libraries) {
    // The two-argument arg() fills both places in one pass, so a percent sign followed by a digit
    // in a name would not be replaced by the licence.
    html += QStringLiteral("<p><b>%1</b><br>%2</p>")
                .arg(QString::fromUtf8(library.name), QString::fromUtf8(library.license));
  }
  list->setHtml(html);
  return list;
}
