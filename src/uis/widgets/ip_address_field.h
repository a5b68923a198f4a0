#pragma once

#include <QLineEdit>
#include <QWidget>

// The text field for an IPv4 address: only digits and "." survive, typed or pasted.
class IpAddressField : public QWidget {
  Q_OBJECT

 public:
  explicit IpAddressField(QWidget* parent = nullptr);
  QLineEdit* lineEdit() const { return edit_; }
  QString text() const { return edit_->text(); }

 Q_SIGNALS:
  void submitted();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  QLineEdit* edit_;
};
