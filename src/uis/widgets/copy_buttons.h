#pragma once

#include <QString>
#include <functional>

class QToolButton;
class QWidget;

// Puts "Exception:\n<exception>\n\nStack trace:\n<stack trace>" on the clipboard and confirms.
void copyException(QWidget* context, const QString& exceptionText, const QString& stackTraceText);

// Puts the value alone on the clipboard and confirms with "<label> copied!".
void copyWithConfirmation(QWidget* context, const QString& value, const QString& label);

// A small icon button that copies a value with confirmation.
QToolButton* makeCopyButton(const QString& objectName, std::function<QString()> value,
                            const QString& label, QWidget* parent = nullptr);
