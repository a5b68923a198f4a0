/*
 * Shows a column of flat buttons that open dialogs, with the two conversion entries present only
 * in pro mode. Each change of the shared CommonState is checked twice: render() rebuilds the
 * entries if pro mode differs from the value they were built for, and clearSearchingLater()
 * switches off a searching flag found set.
 */
#include "uis/more_content.h"

#include <QCoreApplication>
#include <QFrame>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "models/app_states.h"
#include "uis/about_dialog.h"
#include "uis/change_setting_file.h"
#include "uis/widgets/theme.h"

MoreContent::MoreContent(QWidget* parent) : QWidget(parent), entries_(new QVBoxLayout) {
  setObjectName(QStringLiteral("moreContent"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 8, 0, 0);
  layout->addLayout(entries_);
  layout->addStretch(1);
  entries_->setSpacing(0);
  CommonState& state = AppStates::commonStateProvider();
  // The signal also reports changes unrelated to pro mode; comparing with proMode_ avoids remaking
  // the buttons for those.
  connect(&state, &CommonState::changed, this, [this, &state] {
    if (state.proMode() != proMode_) {
      render();
    }
    clearSearchingLater();
  });
  render();
  // Covers a flag already set before this widget connected to the signal.
  clearSearchingLater();
}

void MoreContent::clearSearchingLater() {
  // A refresh of another tab must never leave the progress strip running here. Cleared as an
  // event of its own, after the change that set it has been handled everywhere.
  if (AppStates::commonStateProvider().searching()) {
    // Several of these may be queued, so the flag is read again when each runs. With `this` as
    // context, the call is dropped if the widget is destroyed first.
    QTimer::singleShot(0, this, [] {
      CommonState& state = AppStates::commonStateProvider();
      if (state.searching()) {
        state.setSearching(false);
      }
    });
  }
}

void MoreContent::render() {
  proMode_ = AppStates::commonStateProvider().proMode();
  // takeAt() hands over the layout item but not its widget, so both are disposed of separately.
  // The widget lives on until the event loop deletes it, and is hidden at once so that old entries
  // do not show among the new.
  while (QLayoutItem* item = entries_->takeAt(0)) {
    if (QWidget* widget = item->widget()) {
      widget->hide();
      widget->deleteLater();
    }
    delete item;
  }
  if (proMode_) {
    addEntry(tr("Decrypt a registration file"), "decryptEntry", &MoreContent::showDecodeDialog);
    addDivider();
    addEntry(tr("Encrypt a registration file"), "encryptEntry", &MoreContent::showEncodeDialog);
    addDivider();
  }
  addEntry(tr("About this application"), "aboutEntry", &MoreContent::showAboutDialog);
}

void MoreContent::addEntry(const QString& text, const char* objectName,
                           void (MoreContent::*open)()) {
  auto* entry = new QPushButton(text, this);
  entry->setObjectName(QLatin1String(objectName));
  entry->setFlat(true);
  entry->setCursor(Qt::PointingHandCursor);
  entry->setMinimumHeight(scaledUnits(entry, 56));
  // A size in points, so that it follows the font's.
  QFont font = entry->font();
  font.setPointSizeF(font.pointSizeF() * 1.25);
  entry->setFont(font);
  entry->setStyleSheet(
      QStringLiteral("QPushButton { text-align: left; padding: 0 16px; border: none; }"
                     "QPushButton:hover { background: rgba(0, 0, 0, 10); }"));
  connect(entry, &QPushButton::clicked, this, open);
  entries_->addWidget(entry);
  // On a rebuild the parent is already visible, and a child created then starts hidden.
  entry->show();
}

void MoreContent::addDivider() {
  auto* divider = new QFrame(this);
  divider->setFrameShape(QFrame::HLine);
  divider->setStyleSheet(QStringLiteral("color: #d8dae0;"));
  entries_->addWidget(divider);
  divider->show();
}

void MoreContent::showDecodeDialog() {
  showConversionDialog(false);
}
void MoreContent::showEncodeDialog() {
  showConversionDialog(true);
}

// One dialog class serves both entries: false decrypts, true encrypts.
void MoreContent::showConversionDialog(bool encode) {
  (new ChangeSettingFileDialog(encode))->open(this);
}

void MoreContent::showAboutDialog() {
  const QString version = QCoreApplication::applicationVersion();
  (new AboutDialog(version))->open(this);
}
