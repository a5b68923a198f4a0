/*
 * Puts text on the system clipboard and confirms it with a snack bar, called directly or from a
 * tool button. The button made here keeps a function instead of a text and hands its result to the
 * same copy-and-confirm path when clicked.
 */
#include "uis/widgets/copy_buttons.h"

#include <QApplication>
#include <QClipboard>
#include <QToolButton>

#include "uis/icons.h"
#include "uis/widgets/snack_bar.h"
#include "uis/widgets/theme.h"

void copyException(QWidget* context, const QString& exceptionText, const QString& stackTraceText) {
  QGuiApplication::clipboard()->setText(QStringLiteral("Exception:\n") + exceptionText +
                                        QStringLiteral("\n\nStack trace:\n") + stackTraceText);
  showStandardSnackBar(context, QApplication::translate("CopyButtons", "Exception is copied!"));
}

void copyWithConfirmation(QWidget* context, const QString& value, const QString& label) {
  QGuiApplication::clipboard()->setText(value);
  //: The label comes first: "<label> copied!"
  showStandardSnackBar(context, QApplication::translate("CopyButtons", "%1 copied!").arg(label));
}

QToolButton* makeCopyButton(const QString& objectName, std::function<QString()> value,
                            const QString& label, QWidget* parent) {
  auto* button = new QToolButton(parent);
  button->setObjectName(objectName);
  button->setIcon(icons::get(Icon::contentCopy, CustomColors::copyIcon()));
  button->setAutoRaise(true);
  button->setCursor(Qt::PointingHandCursor);
  // Its tooltip says "Copy"; its name says what it copies.
  //: The label comes last: "Copy <label>"
  button->setAccessibleName(QApplication::translate("CopyButtons", "Copy %1").arg(label));
  // value() runs at the click, so the button copies what is current then, not what was there when
  // it was made. The button is also the connection's context, so the lambda goes with it.
  QObject::connect(
      button, &QToolButton::clicked, button,
      [button, value = std::move(value), label] { copyWithConfirmation(button, value(), label); });
  return button;
}
