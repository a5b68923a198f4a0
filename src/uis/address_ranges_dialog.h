#pragma once

#include <QStringList>

#include "uis/widgets/wizard_dialog.h"

class QLabel;
class QLineEdit;

// The address ranges that each discovery run also probes one address at a time, for cameras on
// routed subnets that never hear a broadcast: the list kept in the settings, each with its
// Remove, and a field that adds a range ("10.0.1.0/24", "10.0.1.10-10.0.1.200" or one address)
// or says why it cannot. Every change is saved at once; the next run uses it.
//
// Opened with (new AddressRangesDialog)->open(anyWidget); it deletes itself when closed.
class AddressRangesDialog : public WizardDialog {
  Q_OBJECT

 public:
  explicit AddressRangesDialog(QWidget* parent = nullptr);

  const QStringList& ranges() const { return ranges_; }
  // Why the last text could not be added; empty when it was.
  QString errorText() const;

 private:
  WizardStep buildStep() override;
  bool closeIconEnabled() const override { return true; }
  QString closeIconToolTip() const override;
  QWidget* rangesColumn();
  void add();
  void remove(const QString& range);

  QStringList ranges_;
  QLineEdit* field_;
  QLabel* error_;
};
