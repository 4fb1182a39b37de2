// classicstyle.cpp - menu items and group boxes drawn the classic way.
#include "classicstyle.h"

#include "colors.h"

#include <QApplication>
#include <QPainter>
#include <QPointer>
#include <QStyleOption>

namespace velmora {

namespace {

/// Where the caption of a group box starts, and the room left on either side of its text.
constexpr int kCaptionLeft = 8;
constexpr int kCaptionPad = 2;
/// The etched frame: the shadow line and the highlight line beside it (clBtnShadow,
/// clBtnHighlight).
constexpr std::int32_t kBtnShadow = static_cast<std::int32_t>(0x80000010u);
constexpr std::int32_t kBtnHighlight = static_cast<std::int32_t>(0x80000014u);

/// The caption's rectangle in a group box: text and padding, on the top edge.
QRect captionrect(const QStyleOptionGroupBox &box)
{
    if (box.text.isEmpty())
        return {};
    const int width = box.fontMetrics.horizontalAdvance(box.text) + 2 * kCaptionPad;
    return QRect(box.rect.left() + kCaptionLeft - kCaptionPad, box.rect.top(), width,
                 box.fontMetrics.height());
}

} // namespace

ClassicStyle *ClassicStyle::instance()
{
    // Owned by the application, so that no widget outlives its style; made anew for a new
    // application.
    static QPointer<ClassicStyle> style;
    if (!style) {
        style = new ClassicStyle;
        style->setParent(QCoreApplication::instance());
    }
    return style;
}

void ClassicStyle::drawControl(ControlElement element, const QStyleOption *option,
                               QPainter *painter, const QWidget *widget) const
{
    if (element == CE_MenuItem) {
        if (const auto *item = qstyleoption_cast<const QStyleOptionMenuItem *>(option);
            item && item->checkType == QStyleOptionMenuItem::NonExclusive && !item->checked) {
            // Unchecked: drawn as an item that cannot be checked, in the same place.
            QStyleOptionMenuItem plain(*item);
            plain.checkType = QStyleOptionMenuItem::NotCheckable;
            QProxyStyle::drawControl(element, &plain, painter, widget);
            return;
        }
    }
    QProxyStyle::drawControl(element, option, painter, widget);
}

void ClassicStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex *option,
                                      QPainter *painter, const QWidget *widget) const
{
    const auto *box = qstyleoption_cast<const QStyleOptionGroupBox *>(option);
    if (control != CC_GroupBox || !box) {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        return;
    }
    painter->save();
    // The frame's top line runs through the middle of the caption.
    const QRect r = box->rect.adjusted(0, box->fontMetrics.height() / 2, 0, 0);
    painter->setPen(colorfromvalue(kBtnShadow));
    painter->drawRect(r.adjusted(0, 0, -2, -2));
    painter->setPen(colorfromvalue(kBtnHighlight));
    painter->drawRect(r.adjusted(1, 1, -1, -1));
    const QRect caption = captionrect(*box);
    if (caption.isValid()) {
        // The caption stands on the box's own colour, over the frame's line.
        painter->fillRect(caption, box->palette.brush(QPalette::Window));
        painter->setPen(box->palette.color(QPalette::WindowText));
        painter->drawText(caption, Qt::AlignCenter | Qt::TextHideMnemonic, box->text);
    }
    painter->restore();
}

QRect ClassicStyle::subControlRect(ComplexControl control, const QStyleOptionComplex *option,
                                   SubControl sub, const QWidget *widget) const
{
    const auto *box = qstyleoption_cast<const QStyleOptionGroupBox *>(option);
    if (control != CC_GroupBox || !box)
        return QProxyStyle::subControlRect(control, option, sub, widget);
    switch (sub) {
    case SC_GroupBoxLabel:
        return captionrect(*box);
    case SC_GroupBoxFrame:
        return box->rect.adjusted(0, box->fontMetrics.height() / 2, 0, 0);
    case SC_GroupBoxContents:
        return box->rect.adjusted(2, box->fontMetrics.height(), -2, -2);
    default:
        return {};
    }
}

} // namespace velmora
