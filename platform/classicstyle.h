// classicstyle.h - the few looks of the classic controls that the toolkit's style draws
// otherwise: menu items without a mark while unchecked, the etched group box.
#pragma once

#include <QProxyStyle>

namespace velmora {

/// The application's style, but: a checkable menu item that is not checked shows no mark
/// (no empty box), and a group box is an etched frame whose top line runs through the
/// middle of the caption, which stands a few pixels in on the box's own colour.
class ClassicStyle final : public QProxyStyle
{
    Q_OBJECT

public:
    /// The one instance, made on first use and owned by the application (GUI thread only).
    static ClassicStyle *instance();

    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget = nullptr) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex *option,
                            QPainter *painter, const QWidget *widget = nullptr) const override;
    QRect subControlRect(ComplexControl control, const QStyleOptionComplex *option, SubControl sub,
                         const QWidget *widget = nullptr) const override;

private:
    ClassicStyle() = default;
};

} // namespace velmora
