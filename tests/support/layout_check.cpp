#include "support/layout_check.h"

#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QFocusFrame>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionHeader>
#include <QStyleOptionToolButton>
#include <QTabBar>
#include <QTextDocument>
#include <QTextEdit>
#include <QToolButton>
#include <QTreeView>
#include <cmath>

#include "uis/widgets/house_style.h"
#include "uis/widgets/wizard_dialog.h"

namespace {

const QChar ellipsis(0x2026);

QRect inWindow(const QWidget* widget, const QWidget* window) {
  return QRect(widget->mapTo(window, QPoint(0, 0)), widget->size());
}

// The part of the widget that its scroll areas do not hide: content scrolled out of a viewport is
// not out of place. Only viewports clip here, so that a card wider than its window still shows.
QRect unscrolledRect(const QWidget* widget, const QWidget* window) {
  QRect rect = inWindow(widget, window);
  for (const QWidget* p = widget->parentWidget(); p && p != window; p = p->parentWidget()) {
    const auto* area = qobject_cast<const QAbstractScrollArea*>(p->parentWidget());
    if (area && area->viewport() == p) {
      rect &= inWindow(p, window);
    }
  }
  return rect;
}

// The part of the widget that can be seen at all: every ancestor clips it.
QRect seenRect(const QWidget* widget, const QWidget* window) {
  QRect rect = inWindow(widget, window);
  for (const QWidget* p = widget->parentWidget(); p && p != window; p = p->parentWidget()) {
    rect &= inWindow(p, window);
  }
  return rect & window->rect();
}

const QWidget* cardOf(const QWidget* widget, const QWidget* window) {
  for (const QWidget* p = widget->parentWidget(); p && p != window; p = p->parentWidget()) {
    if (p->objectName() == QLatin1String("wizardCard")) {
      return p;
    }
  }
  return nullptr;
}

// Widgets stacked over the page: buttons of different layers may cover each other by design.
const QWidget* layerOf(const QWidget* widget, const QWidget* window) {
  for (const QWidget* p = widget->parentWidget(); p && p != window; p = p->parentWidget()) {
    if (qobject_cast<const WizardDialog*>(p) || p->objectName() == QLatin1String("snackBar")) {
      return p;
    }
  }
  return window;
}

QString describe(const QWidget* widget, const QWidget* window) {
  QString text;
  if (const auto* label = qobject_cast<const QLabel*>(widget)) {
    text = label->text();
  } else if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) {
    text = button->text();
  }
  text.replace(QLatin1Char('\n'), QLatin1Char(' '));
  if (text.size() > 60) {
    text = text.left(59) + ellipsis;
  }
  const QRect r = inWindow(widget, window);
  return QStringLiteral("%1 (%2) \"%3\" at %4,%5 %6x%7")
      .arg(widget->objectName().isEmpty() ? QStringLiteral("<unnamed>") : widget->objectName(),
           QLatin1String(widget->metaObject()->className()), text)
      .arg(r.x())
      .arg(r.y())
      .arg(r.width())
      .arg(r.height());
}

QString rectText(const QRect& r) {
  return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// The text as a button shows it: "&&" is "&", a single "&" marks the mnemonic and is not drawn.
QString shownButtonText(const QString& text) {
  QString shown;
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (text[i] == QLatin1Char('&') && i + 1 < text.size()) {
      ++i;
    }
    shown += text[i];
  }
  return shown;
}

// Why the label's text does not fit, or "".
QString labelClipping(const QLabel* label) {
  const QString text = label->text();
  if (text.isEmpty() || text.contains(ellipsis)) {
    return {};
  }
  const int margin = label->margin();
  if (label->wordWrap()) {
    // The margins may give way: the text is cut only where it is taller than the whole label.
    const QMargins margins = label->contentsMargins();
    const int needed =
        label->heightForWidth(label->width()) - margins.top() - margins.bottom() - 2 * margin;
    if (needed > label->height()) {
      return QStringLiteral("wrapped text needs %1 px of height, has %2")
          .arg(needed)
          .arg(label->height());
    }
    return {};
  }
  const QRect room = label->contentsRect().adjusted(margin, margin, -margin, -margin);
  QSize needed;
  const bool rich = label->textFormat() == Qt::RichText ||
                    (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(text));
  if (rich) {
    QTextDocument document;
    document.setDefaultFont(label->font());
    document.setDocumentMargin(0);
    document.setHtml(text);
    needed = QSize(static_cast<int>(std::ceil(document.idealWidth())),
                   static_cast<int>(std::ceil(document.size().height())));
  } else {
    // Measured as the label lays itself out: glyphs of a fallback font (Japanese) report a
    // taller box than they draw.
    const QFontMetrics metrics = label->fontMetrics();
    const QStringList lines = text.split(QLatin1Char('\n'));
    int width = 0;
    for (const QString& line : lines) {
      width = std::max(width, metrics.horizontalAdvance(line));
    }
    needed = QSize(width, metrics.height() + (lines.size() - 1) * metrics.lineSpacing());
  }
  if (needed.width() > room.width()) {
    return QStringLiteral("text needs %1 px of width, has %2")
        .arg(needed.width())
        .arg(room.width());
  }
  if (needed.height() > room.height()) {
    return QStringLiteral("text needs %1 px of height, has %2")
        .arg(needed.height())
        .arg(room.height());
  }
  return {};
}

// Why the button's text (with its icon) does not fit, or "".
QString buttonClipping(const QAbstractButton* button) {
  const QString text = shownButtonText(button->text());
  if (text.isEmpty() || text.contains(ellipsis)) {
    return {};
  }
  if (button->hasHeightForWidth()) {
    // Its padding is what its one-line size asks beyond one line of text; only the text must fit.
    const int padding = button->sizeHint().height() - button->fontMetrics().height();
    const int needed = button->heightForWidth(button->width()) - padding;
    if (needed > button->height()) {
      return QStringLiteral("wrapped text needs %1 px of height, has %2")
          .arg(needed)
          .arg(button->height());
    }
    return {};
  }
  const QFontMetrics metrics = button->fontMetrics();
  const int textWidth = metrics.size(Qt::TextShowMnemonic, text).width();
  const bool hasIcon = !button->icon().isNull();
  const int iconWidth = hasIcon ? button->iconSize().width() : 0;
  QStyle* style = button->style();
  int needed = 0;
  int room = 0;
  if (const auto* push = qobject_cast<const QPushButton*>(button)) {
    QStyleOptionButton option;
    option.initFrom(push);
    option.text = push->text();
    option.icon = push->icon();
    option.iconSize = push->iconSize();
    option.features = push->isFlat() ? QStyleOptionButton::Flat : QStyleOptionButton::None;
    room = style->subElementRect(QStyle::SE_PushButtonContents, &option, push).width();
    needed = textWidth + (hasIcon ? iconWidth + 4 : 0);
  } else if (const auto* tool = qobject_cast<const QToolButton*>(button)) {
    Qt::ToolButtonStyle shownStyle = tool->toolButtonStyle();
    if (shownStyle == Qt::ToolButtonFollowStyle) {
      shownStyle = static_cast<Qt::ToolButtonStyle>(
          style->styleHint(QStyle::SH_ToolButtonStyle, nullptr, tool));
    }
    if (shownStyle == Qt::ToolButtonIconOnly && hasIcon) {
      return {};  // the text is a name for tools, never drawn
    }
    if (!hasIcon || shownStyle == Qt::ToolButtonTextOnly) {
      needed = textWidth;
    } else if (shownStyle == Qt::ToolButtonTextUnderIcon) {
      needed = std::max(textWidth, iconWidth);
    } else {
      needed = iconWidth + 4 + textWidth;
    }
    QStyleOptionToolButton option;
    option.initFrom(tool);
    room = tool->width() - 2 * style->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, tool);
  } else {
    needed = button->sizeHint().width();
    room = button->width();
  }
  if (needed > room) {
    return QStringLiteral("text%1 needs %2 px of width, has %3")
        .arg(hasIcon ? QStringLiteral(" and icon") : QString())
        .arg(needed)
        .arg(room);
  }
  return {};
}

// Why the header's column labels do not fit their columns, or "": each label is measured in
// the room the style gives it (less the sort arrow's room in the sorted column), as the header
// draws it.
QString headerClipping(const QHeaderView* header) {
  if (header->orientation() != Qt::Horizontal || !header->model()) {
    return {};
  }
  QStringList cut;
  for (int visual = 0; visual < header->count(); ++visual) {
    const int section = header->logicalIndex(visual);
    if (header->isSectionHidden(section)) {
      continue;
    }
    const QString text = header->model()->headerData(section, Qt::Horizontal).toString();
    if (text.isEmpty()) {
      continue;
    }
    QStyleOptionHeader option;
    option.initFrom(header);
    option.rect = QRect(0, 0, header->sectionSize(section), header->height());
    option.state |= QStyle::State_Horizontal;
    option.text = text;
    option.section = section;
    if (header->isSortIndicatorShown() && header->sortIndicatorSection() == section) {
      option.sortIndicator = header->sortIndicatorOrder() == Qt::AscendingOrder
                                 ? QStyleOptionHeader::SortDown
                                 : QStyleOptionHeader::SortUp;
    }
    const int room =
        header->style()->subElementRect(QStyle::SE_HeaderLabel, &option, header).width();
    const int needed = header->fontMetrics().horizontalAdvance(text);
    if (needed > room) {
      cut.append(QStringLiteral("\"%1\" needs %2 px, has %3").arg(text).arg(needed).arg(room));
    }
  }
  return cut.join(QStringLiteral("; "));
}

}  // namespace

QStringList layoutProblems(QWidget* window) {
  QStringList problems;
  const QRect windowRect = window->rect();
  QList<const QWidget*> shown;
  for (const QWidget* widget : window->findChildren<QWidget*>()) {
    // The focus ring stands around its widget, by design a little beyond it.
    if (widget->isVisible() && widget->window() == window &&
        !qobject_cast<const QFocusFrame*>(widget)) {
      shown.append(widget);
    }
  }

  for (const QWidget* widget : std::as_const(shown)) {
    const QRect rect = unscrolledRect(widget, window);
    const QWidget* parent = widget->parentWidget();
    if (rect.isEmpty()) {
      continue;  // scrolled out of sight, or of no size
    }
    // Reported once, at the outermost widget out of place, not again for all it holds.
    if (!windowRect.contains(rect) &&
        (parent == window || windowRect.contains(unscrolledRect(parent, window)))) {
      problems.append(describe(widget, window) + QStringLiteral(": outside the window ") +
                      rectText(windowRect));
    }
    if (const QWidget* card = cardOf(widget, window)) {
      const QRect cardRect = inWindow(card, window);
      if (!cardRect.contains(rect) &&
          (parent == card || cardRect.contains(unscrolledRect(parent, window)))) {
        problems.append(describe(widget, window) + QStringLiteral(": outside its card ") +
                        rectText(cardRect));
      }
    }
  }

  QList<const QAbstractButton*> buttons;
  for (const QWidget* widget : std::as_const(shown)) {
    if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) {
      if (!seenRect(button, window).isEmpty()) {
        buttons.append(button);
      }
    }
  }
  for (qsizetype i = 0; i < buttons.size(); ++i) {
    for (qsizetype j = i + 1; j < buttons.size(); ++j) {
      const QAbstractButton* a = buttons[i];
      const QAbstractButton* b = buttons[j];
      if (layerOf(a, window) != layerOf(b, window) || a->isAncestorOf(b) || b->isAncestorOf(a)) {
        continue;
      }
      if (seenRect(a, window).intersects(seenRect(b, window))) {
        problems.append(describe(a, window) + QStringLiteral(": overlaps ") + describe(b, window));
      }
    }
  }

  for (const QWidget* widget : std::as_const(shown)) {
    QString clipping;
    if (const auto* label = qobject_cast<const QLabel*>(widget)) {
      clipping = labelClipping(label);
    } else if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) {
      clipping = buttonClipping(button);
    }
    if (const auto* header = qobject_cast<const QHeaderView*>(widget)) {
      clipping = headerClipping(header);
    }
    if (!clipping.isEmpty()) {
      problems.append(describe(widget, window) + QStringLiteral(": clipped, ") + clipping);
    }
    // Pages scroll down, never sideways: a sideways bar means a row too wide for the window.
    if (const auto* area = qobject_cast<const QScrollArea*>(widget);
        area && area->horizontalScrollBar()->isVisible()) {
      problems.append(describe(widget, window) + QStringLiteral(": scrolls sideways"));
    }
    // A table's columns fit its width: none stands beyond the right edge.
    if (const auto* tree = qobject_cast<const QTreeView*>(widget);
        tree && !tree->isHeaderHidden() && tree->header()->length() > tree->viewport()->width()) {
      problems.append(describe(widget, window) + QStringLiteral(": columns %1 px wide in %2 px")
                                                     .arg(tree->header()->length())
                                                     .arg(tree->viewport()->width()));
    }
  }
  return problems;
}

namespace {

// The roles of what a person reaches with the keyboard or the pointer: buttons, fields, choices,
// lists and their rows, tabs.
bool interactiveRole(QAccessible::Role role) {
  switch (role) {
    case QAccessible::PushButton:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::ButtonMenu:
    case QAccessible::ButtonDropDown:
    case QAccessible::ComboBox:
    case QAccessible::EditableText:
    case QAccessible::SpinBox:
    case QAccessible::Slider:
    case QAccessible::List:
    case QAccessible::ListItem:
    case QAccessible::Table:
    case QAccessible::Tree:
    case QAccessible::PageTab:
    case QAccessible::Link:
    case QAccessible::MenuItem:
      return true;
    default:
      return false;
  }
}

QString describe(QAccessibleInterface* face, const QWidget* window) {
  if (auto* widget = qobject_cast<QWidget*>(face->object())) {
    return describe(widget, window);
  }
  return QStringLiteral("a %1 of %2")
      .arg(face->role())
      .arg(face->parent() ? describe(face->parent(), window) : QStringLiteral("the window"));
}

// Walks the tree as a screen reader does, from the window down: what a dialog hides is not in it.
void checkTree(QAccessibleInterface* face, const QWidget* window, QStringList& problems, int& count,
               int depth) {
  if (!face || depth > 64) {
    return;
  }
  const QAccessible::State state = face->state();
  if (state.invisible || state.offscreen) {
    return;
  }
  auto* widget = qobject_cast<QWidget*>(face->object());
  if (widget && widget != window && seenRect(widget, window).isEmpty()) {
    return;
  }
  if (face->role() == QAccessible::Dialog && face->text(QAccessible::Name).trimmed().isEmpty()) {
    problems.append(describe(face, window) + QStringLiteral(": a dialog without a name"));
  }
  if (qobject_cast<const WizardDialog*>(widget) && face->role() != QAccessible::Dialog) {
    problems.append(describe(face, window) + QStringLiteral(": a dialog without the dialog role"));
  }
  // A disabled control is read too: it is named all the same.
  if (interactiveRole(face->role())) {
    ++count;
    if (face->text(QAccessible::Name).trimmed().isEmpty()) {
      problems.append(describe(face, window) + QStringLiteral(": no accessible name"));
    }
  }
  for (int i = 0; i < face->childCount(); ++i) {
    checkTree(face->child(i), window, problems, count, depth + 1);
  }
}

}  // namespace

QStringList accessibilityProblems(QWidget* window, int* interactiveCount) {
  QStringList problems;
  int count = 0;
  checkTree(QAccessible::queryAccessibleInterface(window), window, problems, count, 0);
  if (interactiveCount) {
    *interactiveCount = count;
  }
  return problems;
}

QStringList unthemedControls(QWidget* window) {
  QStringList problems;
  const QStringList showPassword{QStringLiteral("Show password"),
                                 QString::fromUtf8("パスワードを表示する")};
  QList<QWidget*> widgets = window->findChildren<QWidget*>();
  widgets.prepend(window);
  for (const QWidget* widget : std::as_const(widgets)) {
    if (!widget->isVisible()) {
      continue;
    }
    const bool themedKind =
        qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QAbstractSpinBox*>(widget) ||
        qobject_cast<const QComboBox*>(widget) || qobject_cast<const QCheckBox*>(widget) ||
        qobject_cast<const QRadioButton*>(widget) || qobject_cast<const QScrollBar*>(widget) ||
        qobject_cast<const QTabBar*>(widget) || qobject_cast<const QMenu*>(widget) ||
        qobject_cast<const QHeaderView*>(widget);
    if (themedKind && !HouseStyle::draws(widget)) {
      problems.append(describe(widget, window) + QStringLiteral(": drawn in a stock look"));
    }
    if (const auto* box = qobject_cast<const QCheckBox*>(widget);
        box && showPassword.contains(box->text())) {
      problems.append(describe(widget, window) +
                      QStringLiteral(": a check box for what is a switch everywhere"));
    }
  }
  return problems;
}
