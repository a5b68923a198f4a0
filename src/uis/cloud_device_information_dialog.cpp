#include "uis/cloud_device_information_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "models/discovered_devices.h"
#include "uis/icons.h"
#include "uis/widgets/copy_buttons.h"
#include "uis/widgets/theme.h"

namespace {
Q_LOGGING_CATEGORY(lc, "cloud_device_information_dialog")

// Outlines on a 24 × 24 grid for the icons only this dialog uses.
constexpr const char* badgeOutline =
    "M20 7h-5V4c0-1.1-.9-2-2-2h-2c-1.1 0-2 .9-2 2v3H4c-1.1 0-2 .9-2 2v11c0 1.1.9 2 2 2h16c1.1 0 "
    "2-.9 2-2V9c0-1.1-.9-2-2-2zM9 12c.83 0 1.5.67 1.5 1.5S9.83 15 9 15s-1.5-.67-1.5-1.5S8.17 12 9 "
    "12zm3 6H6v-.43c0-.6.36-1.15.92-1.39.64-.28 1.34-.43 2.08-.43s1.44.15 2.08.43c.55.24.92.78.92 "
    "1.39V18zm1-9h-2V4h2v5zm4.5 7.5h-3V15h3v1.5zm0-3h-3V12h3v1.5z";
constexpr const char* numbersOutline =
    "M20.5 10l.5-2h-4l1-4h-2l-1 4h-4l1-4h-2L9 8H5l-.5 2h4l-1 4h-4L3 16h4l-1 4h2l1-4h4l-1 4h2l1-4h4"
    "l.5-2h-4l1-4h4zm-7 4h-4l1-4h4l-1 4z";
constexpr const char* lanOutline = "M13 22h8v-7h-3v-4h-5V9h3V2H8v7h3v2H6v4H3v7h8v-7H8v-2h8v2h-3z";
constexpr const char* checkOutline = "M9 16.17L4.83 12l-1.42 1.41L9 19 21 7l-1.41-1.41z";

// Wraps bare path data in an SVG path element. The outline goes inside a double-quoted attribute,
// so it must not contain a double quote itself.
QIcon outlineIcon(const char* outline, const QColor& color) {
  return icons::outlineIcon(QByteArray("<path d=\"") + outline + "\"/>", color);
}

}  // namespace

CloudDeviceInformationDialog::CloudDeviceInformationDialog(Camera camera, ChosenHandler onChosen,
                                                           QWidget* parent)
    : WizardDialog({.title = tr("Device information"),
                    .wideSize = QSize(300, 200),
                    .barrier = Barrier::transparent},
                   parent),
      camera_(std::move(camera)),
      onChosen_(std::move(onChosen)) {
  setObjectName(QStringLiteral("cloudDeviceInformationDialog"));
  // Where the camera stands on the LAN, when the Local tab has found it there.
  if (const std::optional<Device> found =
          discovered_devices::withSerialNumber(camera_.serialNumber)) {
    lanAddress_ = found->ipAddress;
    setWideSize(QSize(300, 260));
  }
}

// The name is a prefix for the object names: "serialNumber" gives serialNumberRow,
// serialNumberLabel, serialNumberValue and serialNumberCopyButton. Each row therefore needs its
// own name to be found by it. The row is made without a parent and belongs to the column once the
// layout there takes it.
QWidget* CloudDeviceInformationDialog::row(const char* name, const QIcon& icon,
                                           const QString& label, const QString& value) {
  auto* row = new QWidget;
  row->setObjectName(QLatin1String(name) + QStringLiteral("Row"));
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 4, 0, 4);
  layout->setSpacing(16);
  auto* iconLabel = new QLabel(row);
  iconLabel->setPixmap(icon.pixmap(24, 24));
  layout->addWidget(iconLabel, 0, Qt::AlignVCenter);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(0);
  auto* labelText = new QLabel(label, row);
  labelText->setObjectName(QLatin1String(name) + QStringLiteral("Label"));
  QFont small = labelText->font();
  // Relative to the widget's own font, so it follows the application's size: 10 points become 8.5.
  small.setPointSizeF(small.pointSizeF() * 0.85);
  labelText->setFont(small);
  labelText->setStyleSheet(
      QStringLiteral("color: %1;").arg(CustomColors::onSurfaceVariant().name()));
  texts->addWidget(labelText);
  auto* valueText = new QLabel(value, row);
  valueText->setObjectName(QLatin1String(name) + QStringLiteral("Value"));
  valueText->setTextInteractionFlags(Qt::TextSelectableByMouse);
  // A long value wraps within the dialog's width instead of pushing the copy button out.
  valueText->setWordWrap(true);
  texts->addWidget(valueText);
  layout->addLayout(texts, 1);
  // The function captures the value by copy, because it is called on a later click, when this
  // method's arguments no longer exist.
  QToolButton* copy = makeCopyButton(
      QLatin1String(name) + QStringLiteral("CopyButton"), [value] { return value; }, label, row);
  copy->setToolTip(tr("Copy"));
  layout->addWidget(copy, 0, Qt::AlignVCenter);
  return row;
}

WizardStep CloudDeviceInformationDialog::buildStep() {
  auto* column = new QWidget;
  auto* layout = new QVBoxLayout(column);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(4);
  const QColor iconColor = CustomColors::onSurfaceVariant();
  layout->addWidget(
      row("deviceName", outlineIcon(badgeOutline, iconColor), tr("Device name"), camera_.name));
  layout->addWidget(
      row("modelName", icons::get(Icon::videocam, iconColor), tr("Model name"), camera_.modelName));
  layout->addWidget(row("serialNumber", outlineIcon(numbersOutline, iconColor), tr("Serial number"),
                        camera_.serialNumber));
  if (!lanAddress_.isEmpty()) {
    layout->addWidget(
        row("ipAddress", outlineIcon(lanOutline, iconColor), tr("IP address"), lanAddress_));
  }
  layout->addStretch(1);

  QList<WizardButton> buttons;
  // The full-screen form closes from its app bar icon instead.
  buttons.append({tr("Close"), QStringLiteral("closeButton"), [this] { closeDialog(); }, true});
  if (onChosen_) {
    // In the app bar of the full-screen form: a check mark.
    buttons.append({tr("Choose"), QStringLiteral("chooseButton"),
                    [this] {
                      qCDebug(lc).noquote() << QStringLiteral("Chosen: ") + camera_.id;
                      onChosen_(camera_);
                    },
                    false, outlineIcon(checkOutline, CustomColors::onPrimary())});
  }
  return {column, buttons};
}

QString CloudDeviceInformationDialog::closeIconToolTip() const {
  return tr("Close");
}
