#include "uis/address_ranges_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "models/address_ranges.h"
#include "uis/widgets/accessibility.h"
#include "uis/widgets/theme.h"

AddressRangesDialog::AddressRangesDialog(QWidget* parent)
    : WizardDialog({.title = tr("Address ranges"), .wideSize = QSize(420, 360)}, parent),
      ranges_(loadAddressRanges()),
      field_(new QLineEdit(this)),
      error_(new QLabel(this)) {
  setObjectName(QStringLiteral("addressRangesDialog"));
  field_->setObjectName(QStringLiteral("rangeField"));
  field_->setPlaceholderText(tr("10.0.1.0/24, 10.0.1.10-10.0.1.200 or 10.0.1.5"));
  field_->setAccessibleName(tr("Address range"));
  field_->hide();
  keepAcrossRenders(field_);
  error_->setObjectName(QStringLiteral("rangeError"));
  error_->setWordWrap(true);
  error_->setStyleSheet(QStringLiteral("color: %1;").arg(CustomColors::error().name()));
  error_->hide();
  keepAcrossRenders(error_);
  connect(field_, &QLineEdit::returnPressed, this, &AddressRangesDialog::add);
  accessibility::setSubmitsOnEnter(field_);
}

QString AddressRangesDialog::errorText() const {
  // isHidden() tells whether the label itself was hidden, so the answer is right even while the
  // dialog is not on screen, where isVisible() would be false.
  return error_->isHidden() ? QString() : error_->text();
}

QString AddressRangesDialog::closeIconToolTip() const {
  return tr("Close");
}

WizardStep AddressRangesDialog::buildStep() {
  return {rangesColumn(),
          {{tr("Add"), QStringLiteral("addRangeButton"),
            [this] {
              add();
            }},
           {tr("Close"), QStringLiteral("closeButton"), [this] { closeDialog(); }, true}}};
}

QWidget* AddressRangesDialog::rangesColumn() {
  auto* column = new QWidget;
  auto* layout = new QVBoxLayout(column);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* explanation = new QLabel(tr("Cameras on other subnets do not hear the search. Each "
                                    "search also asks every address of these ranges."),
                                 column);
  explanation->setObjectName(QStringLiteral("stepText"));
  explanation->setWordWrap(true);
  layout->addWidget(explanation);
  layout->addWidget(field_);
  // Adding a widget to a layout does not undo the constructor's explicit hide(). The error label
  // gets no show() here, because add() decides whether it is seen.
  field_->show();
  layout->addWidget(error_);

  auto* list = new QWidget;
  list->setObjectName(QStringLiteral("rangeList"));
  auto* rows = new QVBoxLayout(list);
  rows->setContentsMargins(0, 0, 0, 0);
  for (const QString& range : std::as_const(ranges_)) {
    auto* row = new QWidget(list);
    auto* rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    auto* text = new QLabel(range, row);
    text->setObjectName(QStringLiteral("rangeText"));
    rowLayout->addWidget(text, 1);
    auto* removeButton = new QPushButton(tr("Remove"), row);
    removeButton->setObjectName(QStringLiteral("removeRangeButton"));
    removeButton->setFlat(true);
    // Captures the range by value: the handler runs long after this loop, when a reference into
    // ranges_ could be stale.
    connect(removeButton, &QPushButton::clicked, this, [this, range] { remove(range); });
    rowLayout->addWidget(removeButton);
    rows->addWidget(row);
  }
  if (ranges_.isEmpty()) {
    auto* none = new QLabel(tr("No ranges: the search reaches this subnet only."), list);
    none->setObjectName(QStringLiteral("noRangesText"));
    none->setWordWrap(true);
    rows->addWidget(none);
  }
  rows->addStretch(1);
  auto* scroll = new QScrollArea(column);
  scroll->setObjectName(QStringLiteral("rangeScroll"));
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidget(list);
  layout->addWidget(scroll, 1);
  return column;
}

// Reached from both the Add button and the Return key. An empty why means success; otherwise the
// method shows the reason and leaves the typed text in place to be corrected.
void AddressRangesDialog::add() {
  const QString text = field_->text().trimmed();
  const auto parsed = parseAddressRange(text, localSubnets());
  QString why;
  if (const auto* error = std::get_if<AddressRangeError>(&parsed)) {
    // There is no default case: an error value without its own case would leave why empty, and the
    // rejected text would be added.
    switch (*error) {
      case AddressRangeError::notIPv4:
        why = tr("\"%1\" is not an IPv4 address, a range such as 10.0.1.10-10.0.1.200 or a "
                 "block such as 10.0.1.0/24.")
                  .arg(text);
        break;
      case AddressRangeError::reversed:
        why = tr("The first address of \"%1\" comes after its last.").arg(text);
        break;
      // A /20 leaves 12 bits for the host, and 2^12 is 4,096 addresses.
      case AddressRangeError::tooLarge:
        why = tr("\"%1\" is larger than a /20 (4,096 addresses): a search could not ask them all "
                 "within its five seconds.")
                  .arg(text);
        break;
      case AddressRangeError::unspecified:
        why = tr("\"%1\" holds an address of 0.0.0.0/8, which names no camera.").arg(text);
        break;
      case AddressRangeError::multicast:
        why = tr("\"%1\" holds a multicast address (224.0.0.0 to 239.255.255.255), which names a "
                 "group, not one camera.")
                  .arg(text);
        break;
      case AddressRangeError::broadcast:
        why = tr("\"%1\" holds a broadcast address (255.255.255.255, or the last address of a "
                 "subnet of this computer): a search would ask every device there at once.")
                  .arg(text);
        break;
    }
  } else if (ranges_.contains(text)) {
    why = tr("\"%1\" is in the list already.").arg(text);
  }
  // Runs on success too, which clears and hides the message of an earlier failed attempt.
  error_->setText(why);
  error_->setVisible(!why.isEmpty());
  if (!why.isEmpty()) {
    field_->setFocus();
    return;
  }
  ranges_.append(text);
  saveAddressRanges(ranges_);
  field_->clear();
  render();
  // Comes last because render() moves the field into a new column, which can cost it the focus;
  // the user can then type the next range at once.
  field_->setFocus();
}

// Drops every equal entry, so a text that was loaded twice disappears with one click.
void AddressRangesDialog::remove(const QString& range) {
  ranges_.removeAll(range);
  saveAddressRanges(ranges_);
  render();
}
