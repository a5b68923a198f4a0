#pragma once

#include <QProxyStyle>

class QWidget;

// The program's own drawing of the stock controls it uses, over Fusion: fields and drop-downs as
// rounded outlined boxes that show the focus in their outline, check boxes and radio buttons in
// the primary colour, thin scroll bars without arrows, menus, tooltips and list headers in the
// palette's surfaces, round hover marks for icon buttons. Every control of those kinds looks the
// same in every screen, in both forms of the window.
class HouseStyle : public QProxyStyle {
  Q_OBJECT

 public:
  HouseStyle();

  // Whether `widget` is drawn by the house: the application's style is this one, and no style
  // sheet of the widget or of the windows and widgets it stands in draws its frame or its
  // indicator itself. A control of a themed kind that is not would show a stock look.
  static bool draws(const QWidget* widget);

  using QProxyStyle::polish;
  void polish(QWidget* widget) override;

  void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
  void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                   const QWidget* widget = nullptr) const override;
  void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                          QPainter* painter, const QWidget* widget = nullptr) const override;
  QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option,
                       SubControl subControl, const QWidget* widget = nullptr) const override;
  QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                         const QWidget* widget = nullptr) const override;
  QRect subElementRect(SubElement element, const QStyleOption* option,
                       const QWidget* widget = nullptr) const override;
  int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                  const QWidget* widget = nullptr) const override;
  int styleHint(StyleHint hint, const QStyleOption* option = nullptr,
                const QWidget* widget = nullptr,
                QStyleHintReturn* returned = nullptr) const override;
};
