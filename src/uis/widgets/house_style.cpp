/*
 * Paints controls in the house's look on top of Fusion: a drawing call either paints the element
 * itself and returns, or passes it on to Fusion, in places with a changed option. Drawing and
 * sizes depend on each other: subControlRect() lays out the scroll bar that drawComplexControl()
 * paints, and the metrics and margins leave room for outlines, pill ends and shifted header
 * titles. The helpers in the unnamed namespace paint single shapes and restore the painter they
 * are given. Apart from the painting, draws() reads style sheets as text to tell whether a
 * widget's box is left to this style.
 */
#include "uis/widgets/house_style.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QStyleFactory>
#include <QStyleOption>
#include <QToolButton>

#include "uis/widgets/theme.h"

namespace {

constexpr qreal fieldRadius = 6;

QColor withAlpha(QColor color, qreal alpha) {
  color.setAlphaF(float(alpha));
  return color;
}

// A colour laid over the surface at `alpha`, as an opaque colour (a menu's hover mark).
QColor overSurface(const QColor& color, qreal alpha) {
  const QColor surface = CustomColors::surfaceContainer();
  // At 0.12 a channel of 0 over one of 255 gives 0 * 0.12 + 255 * 0.88 = 224.4, rounded to 224.
  // The result has no alpha left, so whatever lies beneath it cannot show through.
  const auto mix = [alpha](int over, int under) {
    return qRound(over * alpha + under * (1 - alpha));
  };
  return QColor(mix(color.red(), surface.red()), mix(color.green(), surface.green()),
                mix(color.blue(), surface.blue()));
}

// A field's box: filled, outlined, the focus shown as a thicker primary outline.
void drawField(QPainter* painter, const QRect& rect, QStyle::State state, bool readOnly) {
  // Focus wins over hover, and a disabled field replaces both with a faint line. A read-only field
  // keeps its plain outline even with the focus, since both flags demand an editable field.
  const bool enabled = state.testFlag(QStyle::State_Enabled);
  const bool focused = enabled && !readOnly && state.testFlag(QStyle::State_HasFocus);
  const bool hovered = enabled && !readOnly && state.testFlag(QStyle::State_MouseOver);
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);
  QColor fill = readOnly || !enabled ? CustomColors::surfaceContainer() : QColor(Qt::white);
  QColor line = focused   ? CustomColors::primary()
                : hovered ? CustomColors::onSurface()
                          : CustomColors::outlineVariant();
  if (!enabled) {
    line = withAlpha(CustomColors::onSurface(), 0.16);
  }
  const qreal width = focused ? 2 : 1;
  // A pen is centred on its path, so the box moves in by half the line: 1 pixel with the focus,
  // 0.5 without. The outline then stays inside rect and is not clipped at the widget's edge.
  const QRectF box = QRectF(rect).adjusted(width / 2, width / 2, -width / 2, -width / 2);
  painter->setPen(QPen(line, width));
  painter->setBrush(fill);
  painter->drawRoundedRect(box, fieldRadius, fieldRadius);
  painter->restore();
}

void drawChevron(QPainter* painter, const QRect& area, const QColor& color) {
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);
  const QPointF centre = QRectF(area).center();
  // Half the chevron's width, never under 3.5: an area 12 high gives 2 and so takes 3.5, one 30
  // high gives 5.
  const qreal half = std::max<qreal>(3.5, area.height() / 6.0);
  QPainterPath chevron;
  chevron.moveTo(centre + QPointF(-half, -half / 2));
  chevron.lineTo(centre + QPointF(0, half / 2));
  chevron.lineTo(centre + QPointF(half, -half / 2));
  painter->setPen(QPen(color, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  painter->setBrush(Qt::NoBrush);
  painter->drawPath(chevron);
  painter->restore();
}

void drawCheckIndicator(QPainter* painter, const QStyleOption* option) {
  const bool enabled = option->state.testFlag(QStyle::State_Enabled);
  const bool on = option->state.testFlag(QStyle::State_On);
  const bool partly = option->state.testFlag(QStyle::State_NoChange);
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);
  const QRectF box = QRectF(option->rect).adjusted(1, 1, -1, -1);
  const QColor ink = enabled ? CustomColors::primary() : withAlpha(CustomColors::onSurface(), 0.38);
  // The partial state is tested first inside, so it shows the dash even if State_On is set as
  // well. The marks are fractions of the box's width: in an 18 pixel indicator the box is 16 wide
  // and the dash runs from 4 to 12.
  if (on || partly) {
    painter->setPen(Qt::NoPen);
    painter->setBrush(ink);
    painter->drawRoundedRect(box, 3, 3);
    painter->setPen(
        QPen(CustomColors::onPrimary(), 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    const qreal w = box.width();
    const QPointF origin = box.topLeft();
    if (partly) {
      painter->drawLine(origin + QPointF(w * 0.25, w * 0.5), origin + QPointF(w * 0.75, w * 0.5));
    } else {
      QPainterPath check;
      check.moveTo(origin + QPointF(w * 0.22, w * 0.52));
      check.lineTo(origin + QPointF(w * 0.42, w * 0.72));
      check.lineTo(origin + QPointF(w * 0.78, w * 0.3));
      painter->drawPath(check);
    }
  } else {
    const QColor line =
        enabled ? CustomColors::onSurfaceVariant() : withAlpha(CustomColors::onSurface(), 0.38);
    painter->setPen(QPen(line, 1.6));
    painter->setBrush(Qt::white);
    // The empty box is stroked at 1.6, so it moves in by half of that, 0.8, and its outer edge
    // meets that of the filled box; ticking it does not change its size.
    painter->drawRoundedRect(box.adjusted(0.8, 0.8, -0.8, -0.8), 2.5, 2.5);
  }
  painter->restore();
}

// A checked menu entry shows a check mark alone, no box: the entry is the box.
void drawMenuCheck(QPainter* painter, const QStyleOption* option) {
  if (!option->state.testFlag(QStyle::State_On)) {
    return;
  }
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);
  const QRectF box = QRectF(option->rect).adjusted(1, 1, -1, -1);
  const qreal w = box.width();
  const QPointF origin = box.topLeft();
  QPainterPath check;
  check.moveTo(origin + QPointF(w * 0.15, w * 0.52));
  check.lineTo(origin + QPointF(w * 0.4, w * 0.77));
  check.lineTo(origin + QPointF(w * 0.85, w * 0.27));
  painter->setPen(QPen(CustomColors::primary(), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  painter->drawPath(check);
  painter->restore();
}

void drawRadioIndicator(QPainter* painter, const QStyleOption* option) {
  const bool enabled = option->state.testFlag(QStyle::State_Enabled);
  const bool on = option->state.testFlag(QStyle::State_On);
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);
  const QRectF box = QRectF(option->rect).adjusted(1.8, 1.8, -1.8, -1.8);
  QColor line = on ? CustomColors::primary() : CustomColors::onSurfaceVariant();
  if (!enabled) {
    line = withAlpha(CustomColors::onSurface(), 0.38);
  }
  painter->setPen(QPen(line, 1.6));
  painter->setBrush(Qt::white);
  painter->drawEllipse(box);
  if (on) {
    painter->setPen(Qt::NoPen);
    painter->setBrush(line);
    // At 18 pixels the ring is 14.4 wide and the inset about 3.9, which leaves a dot of about 6.6.
    const qreal inset = box.width() * 0.27;
    painter->drawEllipse(box.adjusted(inset, inset, -inset, -inset));
  }
  painter->restore();
}

// Properties of a style sheet rule that replace the style's drawing of a control's box.
bool drawsBox(const QString& declarations) {
  // The name must start the text or follow a semicolon, an opening brace or white space, so
  // border-radius and background-color count, while selection-background-color does not: its
  // "background" follows a hyphen.
  static const QRegularExpression boxProperty(
      QStringLiteral("(^|[;{\\s])(border[a-z-]*|background[a-z-]*|image)\\s*:"));
  return boxProperty.match(declarations).hasMatch();
}

// Whether a rule's selector (one of a comma-separated list) reaches `widget`.
bool selects(const QString& selector, const QWidget* widget) {
  static const QRegularExpression subControl(QStringLiteral("::[a-z-]+"));
  for (QString part : selector.split(QLatin1Char(','))) {
    part = part.trimmed();
    // The last compound selector names the widget the rule draws; a sub-control (::indicator,
    // ::drop-down, ::handle) is one of its parts, so the rule draws that widget.
    const QString last = part.section(QRegularExpression(QStringLiteral("[\\s>]+")), -1);
    // For "QFrame#card > QLineEdit:focus" the last compound is QLineEdit:focus and the target
    // QLineEdit; for "QComboBox::drop-down" the target is QComboBox. The compounds before the last
    // are not compared.
    QString target = last;
    target.remove(subControl);
    target = target.section(QLatin1Char(':'), 0, 0);
    // Nothing left, as from a bare ":hover", means any widget, just like "*".
    if (target == QLatin1String("*") || target.isEmpty()) {
      return true;
    }
    // In "QLineEdit#search" the type is QLineEdit and the name search, and both must fit. A part
    // without a type asks for the name alone, and inherits() lets a rule for a base class reach
    // its subclasses.
    const QString name = target.section(QLatin1Char('#'), 1);
    const QString type = target.section(QLatin1Char('#'), 0, 0).remove(QLatin1Char('.'));
    if (!name.isEmpty() && name != widget->objectName()) {
      continue;
    }
    if (type.isEmpty() || widget->inherits(type.toLatin1().constData())) {
      return true;
    }
  }
  return false;
}

// Whether `sheet`, set on `owner`, draws the box of `widget` (owner or a widget inside it).
bool sheetDrawsBox(const QString& sheet, const QWidget* owner, const QWidget* widget) {
  if (sheet.isEmpty()) {
    return false;
  }
  if (!sheet.contains(QLatin1Char('{'))) {
    // Declarations without a selector apply to their owner alone.
    return owner == widget && drawsBox(sheet);
  }
  static const QRegularExpression rule(QStringLiteral("([^{}]*)\\{([^}]*)\\}"));
  // The first group is the selector list, the second the declarations between the braces. Both
  // tests must hold for the same rule: one that only sets color is passed over even if it selects
  // the widget.
  for (auto match = rule.globalMatch(sheet); match.hasNext();) {
    const QRegularExpressionMatch found = match.next();
    if (drawsBox(found.captured(2)) && selects(found.captured(1), widget)) {
      return true;
    }
  }
  return false;
}

}  // namespace

// QProxyStyle takes ownership of the Fusion style it is given; what is not handled below is drawn
// and measured by it.
HouseStyle::HouseStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {
  setObjectName(QStringLiteral("houseStyle"));
}

// Asks in turn about the application's style, the widget's own style and the style sheets; the
// first that takes the box away from this style gives false. The widget must not be null, as its
// style is read without a check.
bool HouseStyle::draws(const QWidget* widget) {
  if (!qobject_cast<const HouseStyle*>(QApplication::style())) {
    return false;
  }
  // A style of its own, other than the style sheets' (which fall back to the house's).
  const QStyle* own = widget->style();
  if (own != QApplication::style() && !own->inherits("QStyleSheetStyle")) {
    return false;
  }
  // The application's sheet has no owner, so nullptr is passed: its rules are matched by selector,
  // and bare declarations in it match no widget.
  if (sheetDrawsBox(qApp->styleSheet(), nullptr, widget)) {
    return false;
  }
  // A style sheet also reaches the children of the widget it is set on, so the walk starts at the
  // widget itself and goes up until no parent is left.
  for (const QWidget* owner = widget; owner; owner = owner->parentWidget()) {
    if (sheetDrawsBox(owner->styleSheet(), owner, widget)) {
      return false;
    }
  }
  return true;
}

void HouseStyle::polish(QWidget* widget) {
  QProxyStyle::polish(widget);
  // The hover marks of these controls follow the pointer.
  if (qobject_cast<QScrollBar*>(widget) || qobject_cast<QLineEdit*>(widget) ||
      qobject_cast<QComboBox*>(widget) || qobject_cast<QAbstractSpinBox*>(widget) ||
      qobject_cast<QToolButton*>(widget) || qobject_cast<QHeaderView*>(widget)) {
    // With WA_Hover Qt repaints the widget as the pointer enters and leaves; without it a mark
    // drawn for State_MouseOver could appear late or stay behind.
    widget->setAttribute(Qt::WA_Hover);
  }
}

void HouseStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option,
                               QPainter* painter, const QWidget* widget) const {
  // A return ends the element here, also where nothing was painted; a break hands it on to Fusion
  // below.
  switch (element) {
    case PE_PanelLineEdit:
      // A line edit without a frame has a line width of 0 and gets no box at all, not even a fill.
      if (const auto* frame = qstyleoption_cast<const QStyleOptionFrame*>(option);
          frame && frame->lineWidth > 0) {
        // Inside a spin box or an editable drop-down the control draws the box.
        if (widget && (qobject_cast<const QAbstractSpinBox*>(widget->parentWidget()) ||
                       qobject_cast<const QComboBox*>(widget->parentWidget()))) {
          return;
        }
        drawField(painter, option->rect, option->state, option->state.testFlag(State_ReadOnly));
      }
      return;
    case PE_FrameLineEdit:
      drawField(painter, option->rect, option->state, option->state.testFlag(State_ReadOnly));
      return;
    case PE_IndicatorCheckBox:
      if (qobject_cast<const QMenu*>(widget)) {
        drawMenuCheck(painter, option);
      } else {
        drawCheckIndicator(painter, option);
      }
      return;
    case PE_IndicatorRadioButton:
      drawRadioIndicator(painter, option);
      return;
    case PE_FrameFocusRect:
      // Buttons, check boxes and radio buttons show the keyboard's focus by the program's focus
      // ring, which follows their shape: no second box inside them.
      if (qobject_cast<const QAbstractButton*>(widget) || qobject_cast<const QComboBox*>(widget)) {
        return;
      }
      break;
    case PE_PanelMenu:
    case PE_FrameMenu:
      painter->save();
      painter->fillRect(option->rect, CustomColors::surfaceContainer());
      painter->setPen(CustomColors::outlineVariant());
      // drawRect() with a one-pixel pen covers one pixel more than the rectangle's width and
      // height, so without the shrinking the right and bottom lines would fall outside.
      painter->drawRect(QRect(option->rect).adjusted(0, 0, -1, -1));
      painter->restore();
      return;
    case PE_PanelTipLabel:
      painter->fillRect(option->rect, CustomColors::inverseSurface());
      return;
    case PE_PanelButtonCommand:
      // Plain push buttons are outlined pills, as the house's own buttons are.
      if (const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option);
          button && !button->features.testFlag(QStyleOptionButton::Flat)) {
        const bool enabled = option->state.testFlag(State_Enabled);
        const bool pressed = option->state & (State_Sunken | State_On);
        const bool hovered = option->state.testFlag(State_MouseOver);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        const QRectF area = QRectF(option->rect).adjusted(1.5, 1.5, -1.5, -1.5);
        // Half the height rounds the ends completely: a button 32 high leaves an area of 29 and a
        // radius of 14.5.
        const qreal radius = area.height() / 2;
        QColor fill = Qt::transparent;
        if (enabled && (pressed || hovered)) {
          fill = withAlpha(CustomColors::primary(), pressed ? 0.14 : 0.08);
        }
        painter->setBrush(fill);
        painter->setPen(QPen(
            enabled ? CustomColors::outline() : withAlpha(CustomColors::onSurface(), 0.16), 1));
        painter->drawRoundedRect(area, radius, radius);
        painter->restore();
        return;
      }
      break;
    case PE_Frame:
      if (qobject_cast<const QAbstractScrollArea*>(widget)) {
        painter->save();
        painter->setPen(CustomColors::outlineVariant());
        painter->setBrush(Qt::NoBrush);
        painter->drawRect(QRect(option->rect).adjusted(0, 0, -1, -1));
        painter->restore();
        return;
      }
      break;
    case PE_PanelButtonTool:
      // Icon buttons (copy, clear, close) mark hover and press with a soft round patch.
      if (const auto* tool = qobject_cast<const QToolButton*>(widget); tool && tool->autoRaise()) {
        const bool pressed = option->state & (State_Sunken | State_On);
        const bool hovered = option->state.testFlag(State_MouseOver);
        // At rest or disabled nothing is painted, and the return below still keeps Fusion's panel
        // away.
        if ((pressed || hovered) && option->state.testFlag(State_Enabled)) {
          painter->save();
          painter->setRenderHint(QPainter::Antialiasing);
          painter->setPen(Qt::NoPen);
          painter->setBrush(QColor(0x60, 0x64, 0x6c, pressed ? 70 : 40));
          const QRectF area = QRectF(option->rect).adjusted(1, 1, -1, -1);
          // The shorter side sets the radius: a square 24 pixel button gets a circle of radius 11,
          // a wider one a pill.
          const qreal radius = std::min(area.width(), area.height()) / 2;
          painter->drawRoundedRect(area, radius, radius);
          painter->restore();
        }
        return;
      }
      break;
    default:
      break;
  }
  QProxyStyle::drawPrimitive(element, option, painter, widget);
}

void HouseStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                             const QWidget* widget) const {
  switch (element) {
    case CE_MenuItem:
      // The entry under the pointer: a light mark in the primary colour, the text as it was.
      if (const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option)) {
        // The option is const, so a copy carries the changed palette, and Fusion still lays out
        // and paints the entry from it.
        QStyleOptionMenuItem marked = *item;
        marked.palette.setColor(QPalette::Highlight, overSurface(CustomColors::primary(), 0.12));
        marked.palette.setColor(QPalette::HighlightedText, CustomColors::onSurface());
        marked.palette.setColor(QPalette::Window, CustomColors::surfaceContainer());
        QProxyStyle::drawControl(element, &marked, painter, widget);
        return;
      }
      break;
    case CE_HeaderSection: {
      const bool hovered =
          option->state.testFlag(State_MouseOver) && option->state.testFlag(State_Enabled);
      painter->save();
      painter->fillRect(option->rect, hovered ? overSurface(CustomColors::primary(), 0.08)
                                              : CustomColors::surfaceContainer());
      painter->setPen(CustomColors::outlineVariant());
      painter->drawLine(option->rect.bottomLeft(), option->rect.bottomRight());
      const auto* header = qstyleoption_cast<const QStyleOptionHeader*>(option);
      // The line parts a section from the next, so the last one and a lone one go without. It
      // keeps 6 pixels off both ends: in a section 30 high it covers 18.
      if (header && header->orientation == Qt::Horizontal &&
          header->position != QStyleOptionHeader::End &&
          header->position != QStyleOptionHeader::OnlyOneSection) {
        painter->setPen(withAlpha(CustomColors::outlineVariant(), 0.7));
        painter->drawLine(option->rect.topRight() + QPoint(0, 6),
                          option->rect.bottomRight() - QPoint(0, 6));
      }
      painter->restore();
      return;
    }
    case CE_HeaderLabel:
      // A column's title starts where its values do: a cell sets its text in by 8.
      if (const auto* header = qstyleoption_cast<const QStyleOptionHeader*>(option);
          header && header->orientation == Qt::Horizontal) {
        QStyleOptionHeader moved = *header;
        // Only the left edge moves, which narrows the label by 4; sizeFromContents() adds those 4
        // to the section, so that a title which fitted is not cut.
        moved.rect.adjust(4, 0, 0, 0);
        QProxyStyle::drawControl(element, &moved, painter, widget);
        return;
      }
      break;
    case CE_HeaderEmptyArea:
      painter->fillRect(option->rect, CustomColors::surfaceContainer());
      return;
    default:
      break;
  }
  QProxyStyle::drawControl(element, option, painter, widget);
}

void HouseStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                                    QPainter* painter, const QWidget* widget) const {
  switch (control) {
    case CC_ComboBox:
      if (const auto* combo = qstyleoption_cast<const QStyleOptionComboBox*>(option)) {
        // Only the box and the arrow are drawn here; Qt asks for the current text separately, as
        // CE_ComboBoxLabel.
        if (combo->frame) {
          drawField(painter, option->rect, option->state, false);
        }
        const QColor ink = option->state.testFlag(State_Enabled)
                               ? CustomColors::onSurfaceVariant()
                               : withAlpha(CustomColors::onSurface(), 0.38);
        drawChevron(painter, subControlRect(CC_ComboBox, option, SC_ComboBoxArrow, widget), ink);
        return;
      }
      break;
    case CC_SpinBox:
      if (const auto* spin = qstyleoption_cast<const QStyleOptionSpinBox*>(option)) {
        if (spin->frame) {
          drawField(painter, option->rect, option->state, false);
        }
        if (spin->buttonSymbols != QAbstractSpinBox::NoButtons) {
          for (const SubControl part : {SC_SpinBoxUp, SC_SpinBoxDown}) {
            const bool enabled = spin->state.testFlag(State_Enabled) &&
                                 spin->stepEnabled.testFlag(
                                     part == SC_SpinBoxUp ? QAbstractSpinBox::StepUpEnabled
                                                          : QAbstractSpinBox::StepDownEnabled);
            const QRect area = subControlRect(CC_SpinBox, spin, part, widget);
            // The save and restore enclose one arrow at a time, otherwise the down arrow would be
            // drawn turned over as well.
            painter->save();
            if (part == SC_SpinBoxUp) {
              // An upward chevron: the downward one turned over.
              painter->translate(area.center());
              painter->rotate(180);
              painter->translate(-area.center());
            }
            drawChevron(painter, area,
                        enabled ? CustomColors::onSurfaceVariant()
                                : withAlpha(CustomColors::onSurface(), 0.38));
            painter->restore();
          }
        }
        return;
      }
      break;
    case CC_ScrollBar:
      if (const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option)) {
        const QRect slider = subControlRect(CC_ScrollBar, bar, SC_ScrollBarSlider, widget);
        if (!option->state.testFlag(State_Enabled) || bar->maximum == bar->minimum) {
          return;
        }
        // State_Sunken is set for a press on other parts of the bar too, so the active part is
        // checked as well: a press on the groove does not darken the thumb as a drag does.
        const bool pressed = bar->state.testFlag(State_Sunken) &&
                             bar->activeSubControls.testFlag(SC_ScrollBarSlider);
        const bool hovered = bar->state.testFlag(State_MouseOver);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        if (hovered || pressed) {
          painter->fillRect(option->rect, withAlpha(CustomColors::onSurface(), 0.04));
        }
        // A thin thumb that grows under the pointer.
        const qreal thickness = hovered || pressed ? 8 : 6;
        const bool horizontal = bar->orientation == Qt::Horizontal;
        // The thumb is centred across a slider rectangle as thick as the bar: in a bar 12 wide it
        // takes 3 to 9 at rest and 2 to 10 under the pointer. Only the drawing is thinner; the
        // whole rectangle from subControlRect() can still be grabbed.
        QRectF thumb = slider;
        if (horizontal) {
          thumb.setTop(thumb.center().y() - thickness / 2);
          thumb.setHeight(thickness);
          thumb.adjust(2, 0, -2, 0);
        } else {
          thumb.setLeft(thumb.center().x() - thickness / 2);
          thumb.setWidth(thickness);
          thumb.adjust(0, 2, 0, -2);
        }
        painter->setPen(Qt::NoPen);
        painter->setBrush(withAlpha(CustomColors::onSurfaceVariant(), pressed   ? 0.75
                                                                      : hovered ? 0.6
                                                                                : 0.42));
        painter->drawRoundedRect(thumb, thickness / 2, thickness / 2);
        painter->restore();
        return;
      }
      break;
    default:
      break;
  }
  QProxyStyle::drawComplexControl(control, option, painter, widget);
}

QRect HouseStyle::subControlRect(ComplexControl control, const QStyleOptionComplex* option,
                                 SubControl subControl, const QWidget* widget) const {
  if (control == CC_ScrollBar) {
    if (const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option)) {
      // No arrow buttons: the groove is the whole bar.
      const QRect all = bar->rect;
      const bool horizontal = bar->orientation == Qt::Horizontal;
      const int length = horizontal ? all.width() : all.height();
      // 64 bits, because maximum minus minimum, and length times page step below, can go past an
      // int.
      const qint64 range = qint64(bar->maximum) - bar->minimum;
      int sliderLength = length;
      if (range > 0) {
        // The thumb takes the share of the bar that the page has of the whole content: 200 long,
        // range 0 to 300, page 100 gives 200 * 100 / 400 = 50. A page of 100 in a range of 9900
        // would give 2 and is raised to 32. Without a range the thumb fills the bar.
        sliderLength = int(qint64(length) * bar->pageStep / (range + bar->pageStep));
        sliderLength =
            std::clamp(sliderLength, pixelMetric(PM_ScrollBarSliderMin, bar, widget), length);
      }
      // The start moves over the length the thumb leaves free. In the first case above, position
      // 150 gives 75 of 150, so the parts are 0 to 75, 75 to 125 and 125 to 200.
      const int start = sliderPositionFromValue(bar->minimum, bar->maximum, bar->sliderPosition,
                                                length - sliderLength, bar->upsideDown);
      // The pixel at "from" belongs to the part and the one at "to" does not, so neighbouring
      // parts touch without overlapping.
      const auto span = [&](int from, int to) {
        return horizontal ? QRect(all.x() + from, all.y(), to - from, all.height())
                          : QRect(all.x(), all.y() + from, all.width(), to - from);
      };
      QRect result;
      switch (subControl) {
        case SC_ScrollBarGroove:
          result = all;
          break;
        case SC_ScrollBarSlider:
          result = span(start, start + sliderLength);
          break;
        case SC_ScrollBarSubPage:
          result = span(0, start);
          break;
        case SC_ScrollBarAddPage:
          result = span(start + sliderLength, length);
          break;
        default:
          // An empty rectangle for the arrow buttons leaves no place to hit them.
          return {};
      }
      // The parts above are reckoned from left to right; visualRect() mirrors them for
      // right-to-left layouts.
      return visualRect(bar->direction, all, result);
    }
  }
  return QProxyStyle::subControlRect(control, option, subControl, widget);
}

QSize HouseStyle::sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                                   const QWidget* widget) const {
  QSize result = QProxyStyle::sizeFromContents(type, option, size, widget);
  if (type == CT_PushButton) {
    // Room for the pill's round ends.
    if (const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option);
        button && !button->features.testFlag(QStyleOptionButton::Flat)) {
      // Flat buttons get no pill in drawPrimitive() and so no extra width.
      result.rwidth() += 12;
    }
  } else if (type == CT_HeaderSection) {
    // A column's title with room above and below, as a desktop table's header has, and the
    // room its label is set in by (CE_HeaderLabel).
    result.rheight() += 8;
    result.rwidth() += 4;
  }
  return result;
}

QRect HouseStyle::subElementRect(SubElement element, const QStyleOption* option,
                                 const QWidget* widget) const {
  const QRect rect = QProxyStyle::subElementRect(element, option, widget);
  if (element == SE_LineEditContents) {
    // The text keeps clear of the rounded outline.
    if (const auto* frame = qstyleoption_cast<const QStyleOptionFrame*>(option);
        frame && frame->lineWidth > 0) {
      // The same test of lineWidth decides about the box in drawPrimitive(), so a field without a
      // frame gives up no room for one.
      return rect.adjusted(4, 0, -4, 0);
    }
  }
  return rect;
}

int HouseStyle::pixelMetric(PixelMetric metric, const QStyleOption* option,
                            const QWidget* widget) const {
  // These numbers steer the drawing too: 18 for an indicator gives the 16 pixel check box, 32 is
  // the least thumb length in subControlRect(), and the menu's width of 1 matches its one-pixel
  // border.
  switch (metric) {
    case PM_ScrollBarExtent:
      return 12;
    case PM_ScrollBarSliderMin:
      return 32;
    case PM_IndicatorWidth:
    case PM_IndicatorHeight:
    case PM_ExclusiveIndicatorWidth:
    case PM_ExclusiveIndicatorHeight:
      return 18;
    case PM_MenuPanelWidth:
      return 1;
    case PM_MenuVMargin:
      return 6;
    default:
      return QProxyStyle::pixelMetric(metric, option, widget);
  }
}

int HouseStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                          QStyleHintReturn* returned) const {
  switch (hint) {
    case SH_ScrollBar_ContextMenu:
      return 0;
    case SH_Table_GridLineColor:
      // The hint carries a colour as an int, which the table turns back into a QRgb; an opaque one
      // has its top bit set and so is negative on the way.
      return int(CustomColors::outlineVariant().lighter(106).rgba());
    default:
      return QProxyStyle::styleHint(hint, option, widget, returned);
  }
}
