/*
 * Builds a read-only format box with an arrow button and a floating list drawn by the program,
 * whose rows come from TFormatListRows. The list is a child of another widget, usually the window,
 * so it can lie over other controls. SyncList rebuilds its items whenever the rows change, and the
 * delegate paints each item from Rows() by index, not from the item. While the list is open, an
 * application-wide event filter closes it on outside clicks or when the application is
 * deactivated. Choosing an available format hides the list, sets the caption and emits
 * FormatChosen.
 */
#include "FormatDropDown.h"

#include "Icons.h"

#include <QApplication>
#include <QCursor>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QToolTip>

namespace {

const QColor BoxColor(0xF6, 0xF7, 0xF8);
const QColor FocusFill(0xB9, 0xCC, 0xEC);
const QColor FocusFrame(0x7A, 0xA0, 0xDA);
const QColor EntryText(0x00, 0x00, 0x80);
const QColor UnavailableText(0x98, 0x98, 0xA0);
constexpr int GlyphZone = 20;

// Indexed by a category row's Info.Code; a code outside 0 to CategoryCount-1 gets no icon.
const char* const CategoryIcons[TFormatListRows::CategoryCount] = {"category-mkv", "category-video",
                                                                   "category-audio", "category-modern"};

class TFormatRowDelegate : public QStyledItemDelegate {
  public:
    TFormatRowDelegate(const TFormatDropDown& owner, QObject* parent)
        : QStyledItemDelegate(parent), FOwner(owner) {}

    // Every row has the same fixed height, which matches setUniformItemSizes in the list's
    // constructor.
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
        return QSize(100, TFormatListRows::RowHeight);
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const auto& rows = FOwner.Rows().Rows();
        // Rows are read from the owner's model, not from the list item, so an index past the end
        // of Rows() draws nothing.
        if (index.row() < 0 || index.row() >= static_cast<int>(rows.size())) return;
        const TFormatRow& row = rows[static_cast<size_t>(index.row())];
        const QRect r = option.rect;
        painter->save();
        // The selection stands for the highlight. mouseMoveEvent makes the hovered row current,
        // and in single selection that also selects it.
        const bool focused = option.state & QStyle::State_Selected;
        painter->fillRect(r, BoxColor);
        if (focused) {
            painter->fillRect(r.adjusted(2, 2, -2, -2), FocusFill);
            painter->setPen(FocusFrame);
            painter->drawRect(r.adjusted(1, 1, -2, -2));
        }
        // Header rows put the expand/collapse glyph at x+1, the category icon at x+20 and the bold
        // caption at x+45. Format rows start their text at x+25, past the glyph.
        const int x = r.left() + 3;
        QFont font = option.font;
        const QString caption = QString::fromStdString(row.Caption);
        if (row.Info.IsCategory) {
            const QString glyph = row.Info.Collapsed ? QStringLiteral("collapse") : QStringLiteral("expand");
            painter->drawPixmap(x + 1, r.top() + 2, Icons::Pixmap(glyph, QSize(16, 16)));
            const int category = row.Info.Code;
            if (category >= 0 && category < TFormatListRows::CategoryCount)
                painter->drawPixmap(x + 20, r.top(), Icons::Pixmap(CategoryIcons[category], QSize(20, 20)));
            font.setBold(true);
            painter->setFont(font);
            painter->setPen(option.palette.color(QPalette::Text));
            painter->drawText(QRect(x + 45, r.top() + 2, r.right() - x - 45, r.height() - 2),
                              Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, caption);
        } else {
            painter->setFont(font);
            // A format with a non-empty Unavailable reason is drawn grey, and its reason becomes
            // the item's tooltip in SyncList.
            painter->setPen(row.Unavailable.empty() ? EntryText : UnavailableText);
            painter->drawText(QRect(x + 25, r.top(), r.right() - x - 25, r.height()),
                              Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, caption);
        }
        painter->restore();
    }

  private:
    const TFormatDropDown& FOwner;
};

} // namespace

TFormatDropDown::TFormatDropDown(QWidget* listParent, TPlacement placement, QWidget* parent)
    : QWidget(parent), FPlacement(placement) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    FBox = new QLineEdit(this);
    FBox->setObjectName(QStringLiteral("edtFormat"));
    // The box never takes focus or edits text; the event filter installed on it turns clicks into
    // opening the list.
    FBox->setReadOnly(true);
    FBox->setTextMargins(4, 2, 0, 0);
    FBox->setCursor(Qt::ArrowCursor);
    FBox->setFocusPolicy(Qt::NoFocus);
    FBox->setProperty("formatBox", true);
    QPalette boxPalette = FBox->palette();
    boxPalette.setColor(QPalette::Base, BoxColor);
    FBox->setPalette(boxPalette);
    FBox->setStyleSheet(QStringLiteral("QLineEdit { background: #F6F7F8; }"));
    FBox->installEventFilter(this);
    FArrow = new QToolButton(this);
    FArrow->setObjectName(QStringLiteral("btnFormatArrow"));
    FArrow->setArrowType(placement == OpensUpward ? Qt::UpArrow : Qt::DownArrow);
    FArrow->setFocusPolicy(Qt::NoFocus);
    layout->addWidget(FBox, 1);
    layout->addWidget(FArrow);
    // CaptionWanted is emitted only when the list is about to open, so the receiver can reload the
    // caption before ShowList selects its row.
    connect(FArrow, &QToolButton::clicked, this, [this] {
        if (!ListShowing()) emit CaptionWanted();
        ToggleList();
    });

    // The list is parented to listParent rather than to this widget, so it can extend beyond the
    // drop-down's own rectangle.
    FList = new TFormatListBox(*this, listParent);
    FList->setObjectName(QStringLiteral("lstFormat"));
    FList->hide();
}

void TFormatDropDown::SetAvailability(TFormatListRows::TAvailability availability) {
    FRows.SetAvailability(std::move(availability));
}

void TFormatDropDown::Fill(const TIniFile& settings, const QString& caption) {
    FRows.Fill(settings);
    SyncList();
    SetCaption(caption);
    SelectCaptionRow();
}

void TFormatDropDown::SetCaption(const QString& caption) {
    FBox->setText(caption);
    FBox->setCursorPosition(0);
}

void TFormatDropDown::SyncList() {
    // clear() resets the scroll position; the old value is restored after the items are rebuilt,
    // so expanding a header does not make the list jump.
    const int keep = FList->verticalScrollBar()->value();
    FList->clear();
    for (const TFormatRow& row : FRows.Rows()) {
        auto* item = new QListWidgetItem(QString::fromStdString(row.Caption), FList);
        if (!row.Unavailable.empty()) item->setToolTip(QString::fromStdString(row.Unavailable));
    }
    // An upward list grows with its row count, so it is placed again each time the rows change.
    if (FPlacement == OpensUpward) PlaceList();
    FList->verticalScrollBar()->setValue(keep);
}

void TFormatDropDown::PlaceList() {
    QWidget* window = FList->parentWidget();
    const QPoint topLeft = mapTo(window, QPoint(0, 0));
    const int height = FormatListHeight(FRows.Count());
    // The bottom edge sits on the drop-down's top edge. Example: with the drop-down at window y
    // 400 and a height of 200, the list covers y 200 to 400.
    FList->setGeometry(topLeft.x(), topLeft.y() - height, width(), height);
}

void TFormatDropDown::SelectCaptionRow() {
    const int row = FRows.FindCaption(FBox->text().toStdString());
    // A caption that matches no row leaves nothing current and nothing highlighted.
    if (row >= 0)
        FList->setCurrentRow(row);
    else {
        FList->setCurrentRow(-1);
        FList->clearSelection();
    }
}

bool TFormatDropDown::ListShowing() const {
    return FList->isVisible();
}

void TFormatDropDown::ShowList() {
    SelectCaptionRow();
    if (FPlacement == OpensUpward) PlaceList();
    FList->show();
    FList->raise();
    FList->setFocus();
    // This filter is installed only while the list is shown, and HideList removes it, so ordinary
    // events are not watched the rest of the time.
    qApp->installEventFilter(this);
}

void TFormatDropDown::HideList() {
    qApp->removeEventFilter(this);
    FList->hide();
}

void TFormatDropDown::ToggleList() {
    if (ListShowing())
        HideList();
    else
        ShowList();
}

void TFormatDropDown::OpenFromBox(bool moveCursor) {
    ToggleList();
    // The cursor is moved onto the current row only for an upward list that opened and has a
    // current row, so the hover highlight stays on the format already in use.
    if (!moveCursor || !ListShowing() || FPlacement != OpensUpward || !FList->currentItem()) return;
    const QRect row = FList->visualItemRect(FList->currentItem());
    QCursor::setPos(FList->viewport()->mapToGlobal(row.center()));
}

bool TFormatDropDown::eventFilter(QObject* watched, QEvent* event) {
    if (watched == FBox) {
        if (event->type() == QEvent::MouseButtonPress &&
            static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            OpenFromBox(true);
            return true;
        }
        // The press of the first click has already toggled the list; the double click only opens
        // it if it is closed.
        if (event->type() == QEvent::MouseButtonDblClick) {
            emit CaptionWanted();
            if (!ListShowing()) ShowList();
            return true;
        }
        return false;
    }
    // Switching to another application closes the list. Returning false lets every
    // application-wide event still reach its target.
    if (event->type() == QEvent::ApplicationDeactivate) {
        HideList();
        return false;
    }
    if (event->type() == QEvent::MouseButtonPress && ListShowing()) {
        if (auto* widget = qobject_cast<QWidget*>(watched)) {
            // Presses on the box and the arrow are left alone because they toggle the list
            // themselves; closing it here would make the arrow's click reopen it.
            const bool ours =
                widget == FList || FList->isAncestorOf(widget) || widget == FBox || widget == FArrow;
            if (!ours && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) HideList();
        }
    }
    return false;
}

TFormatListBox::TFormatListBox(TFormatDropDown& owner, QWidget* parent) : QListWidget(parent), FOwner(owner) {
    // The delegate fixes the row height and draws every row. Mouse tracking lets plain moves,
    // without a button held, update the highlight.
    setItemDelegate(new TFormatRowDelegate(owner, this));
    setUniformItemSizes(true);
    setMouseTracking(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::Box);
    setStyleSheet(QStringLiteral("QListWidget { background: #F6F7F8; border: 1px solid #7AA0DA; }"));
}

void TFormatListBox::PressAt(const QPoint& pos) {
    const QModelIndex index = indexAt(pos);
    if (!index.isValid()) return;
    const int row = index.row();
    const auto& rows = FOwner.Rows().Rows();
    // On a header, only a press within GlyphZone (20 pixels) of the row's left edge expands or
    // collapses it; a press elsewhere on the header does nothing.
    if (rows[static_cast<size_t>(row)].Info.IsCategory) {
        if (pos.x() - visualRect(index).left() < GlyphZone) {
            FOwner.Rows().Toggle(row);
            FOwner.SyncList();
            // SyncList rebuilds the items, so the header is made current again afterwards.
            setCurrentRow(row);
        }
        return;
    }
    Choose(row);
}

void TFormatListBox::Choose(int row) {
    const TFormatRow& chosen = FOwner.Rows().Rows()[static_cast<size_t>(row)];
    // Headers and unavailable formats cannot be chosen; the list stays open.
    if (!chosen.Info.IsFormat || !chosen.Unavailable.empty()) return;
    const QString caption = QString::fromStdString(chosen.Caption);
    const int code = chosen.Info.Code;
    // The caption and code are copied from the row before the list is hidden and the signal is
    // emitted; the signal carries those copies.
    FOwner.HideList();
    FOwner.SetCaption(caption);
    emit FOwner.FormatChosen(code, caption);
}

void TFormatListBox::mousePressEvent(QMouseEvent* event) {
    // The base press handling is not called, so a press selects nothing beyond what PressAt does.
    if (event->button() == Qt::LeftButton) PressAt(event->position().toPoint());
}

void TFormatListBox::mouseDoubleClickEvent(QMouseEvent* event) {
    const QModelIndex index = indexAt(event->position().toPoint());
    if (!index.isValid() || event->button() != Qt::LeftButton) return;
    // A double click toggles a header wherever it lands on the row, not only within the glyph
    // zone.
    if (FOwner.Rows().Rows()[static_cast<size_t>(index.row())].Info.IsCategory) {
        FOwner.Rows().Toggle(index.row());
        FOwner.SyncList();
        setCurrentRow(index.row());
    }
}

void TFormatListBox::mouseMoveEvent(QMouseEvent* event) {
    const QModelIndex index = indexAt(event->position().toPoint());
    if (index.isValid() && index.row() != currentRow()) setCurrentRow(index.row());
}

void TFormatListBox::keyPressEvent(QKeyEvent* event) {
    const int row = currentRow();
    switch (event->key()) {
    case Qt::Key_Escape:
        FOwner.HideList();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        // With no current row (-1), these keys do nothing.
        if (row < 0) return;
        if (FOwner.Rows().Rows()[static_cast<size_t>(row)].Info.IsCategory) {
            FOwner.Rows().Toggle(row);
            FOwner.SyncList();
            setCurrentRow(row);
        } else {
            Choose(row);
        }
        return;
    default:
        // Other keys, such as the arrows, fall through to the list's own handling, which moves the
        // current row.
        QListWidget::keyPressEvent(event);
    }
}

void TFormatListBox::focusInEvent(QFocusEvent* event) {
    // The item view would make the first row current on focus; with no current format no row is
    // highlighted until the mouse moves over one.
    QAbstractScrollArea::focusInEvent(event);
    // Calling QAbstractScrollArea directly skips the item view's own focus handling.
    viewport()->update();
}

bool TFormatListBox::viewportEvent(QEvent* event) {
    // Unavailable formats tell why in their tooltip.
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QModelIndex index = indexAt(help->pos());
        // Only rows that SyncList gave a tooltip (unavailable formats) show one; elsewhere any
        // visible tooltip is hidden.
        const QString tip = index.isValid() ? item(index.row())->toolTip() : QString();
        if (tip.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), tip, viewport());
        // The event is consumed so the base view does not show a tooltip of its own.
        return true;
    }
    return QListWidget::viewportEvent(event);
}
