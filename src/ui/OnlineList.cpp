/*
 * Paints each row of a list view as a rounded, outlined frame with a person icon at its left and
 * the row's display text beside it, at a fixed row height. The constructor loads the icon once and
 * every paint reuses it. paint fills the row white, draws an outer and an inner frame, marks
 * selection with a second fill or focus with the style's focus frame, then draws the icon and the
 * text.
 */
#include "ui/OnlineList.h"

#include "ui/Artwork.h"
#include "ui/Pictures.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>

namespace {

const QColor ItemFill(247, 247, 255);
const QColor ItemOutline(21, 19, 19);
const QColor SelectedFill(181, 178, 255);

// A rounded rectangle from (left, top) to (right, bottom), both exclusive of the last
// pixel as the window's own drawing counts them, with corner ellipses of the given size.
void RoundFrame(QPainter& p, int left, int top, int right, int bottom, int ellipse)
{
    // The half-pixel shift puts the one-pixel pen on pixel centres while antialiasing is off, and
    // the minus one turns the exclusive right and bottom into a size: RoundFrame(p, 3, 3, 198, 22,
    // 8) draws QRectF(3.5, 3.5, 194, 18) with corner radii of 4.
    p.drawRoundedRect(QRectF(left + 0.5, top + 0.5, right - left - 1, bottom - top - 1),
                      ellipse / 2.0, ellipse / 2.0);
}

} // namespace

OnlineListDelegate::OnlineListDelegate(QObject* parent)
    : QStyledItemDelegate(parent)
{
    InitArtwork();
    // A missing or unreadable file leaves a null pixmap.
    m_icon = LoadPng(artwork::Person);
}

void OnlineListDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const
{
    const QRect r = option.rect;
    const int left = r.left();
    const int top = r.top();
    // right and bottom are one past the last pixel, unlike QRect::right(), so RoundFrame's minus
    // one lands on the row's last pixel.
    const int right = r.left() + r.width();
    const int bottom = r.top() + r.height();
    const bool selected = option.state & QStyle::State_Selected;

    // save and restore bracket the pen, brush, font and hint changes, so the view gets its painter
    // back unchanged.
    painter->save();
    painter->fillRect(r, Qt::white);
    painter->setRenderHint(QPainter::Antialiasing, false);
    painter->setPen(ItemOutline);
    painter->setBrush(ItemFill);
    // For a 200 by 24 row at the origin, the outer frame spans 3 to 198 by 3 to 22 with ellipse 8,
    // and the inner one spans 3 to 197 by 3 to 21 with ellipse 5, over the same fill.
    RoundFrame(*painter, left + 3, top + 3, right - 2, bottom - 2, 8);
    RoundFrame(*painter, left + 3, top + 3, right - 3, bottom - 3, 5);
    // Only the inner frame is refilled, so the outer outline stays. A selected row shows no focus
    // frame.
    if (selected) {
        painter->setBrush(SelectedFill);
        RoundFrame(*painter, left + 3, top + 3, right - 3, bottom - 3, 5);
    } else if (option.state & QStyle::State_HasFocus) {
        QStyleOptionFocusRect focus;
        focus.rect = r;
        focus.state = option.state;
        focus.backgroundColor = Qt::white;
        const QWidget* widget = option.widget;
        (widget ? widget->style() : QApplication::style())
            ->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter, widget);
    }

    // The icon's x is fixed at 7; its y centres it, so a 16-pixel icon in a 24-pixel row sits at
    // top + 4.
    painter->drawPixmap(left + 7, top + (r.height() - m_icon.height()) / 2, m_icon);

    // The name sits at (23, 7) from the corner, opaque on the fill it is drawn over.
    const QString text = index.data(Qt::DisplayRole).toString();
    painter->setFont(option.font);
    const QFontMetrics metrics(option.font);
    // The box is as wide as the text's advance, so the opaque fill covers only the text and not
    // the rest of the frame.
    const QRect textBox(left + 23, top + 7, metrics.horizontalAdvance(text), metrics.height());
    painter->fillRect(textBox, selected ? SelectedFill : ItemFill);
    painter->setPen(selected ? QColor(0, 0, 255) : QColor(Qt::black));
    painter->drawText(textBox, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text);
    painter->restore();
}

QSize OnlineListDelegate::sizeHint(const QStyleOptionViewItem& option,
                                   const QModelIndex& index) const
{
    // Only the height is fixed; the width stays the base delegate's.
    return {QStyledItemDelegate::sizeHint(option, index).width(), ItemHeight};
}
