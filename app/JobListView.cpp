/*
 * Shows conversion jobs as a flat QTreeWidget with one top-level TJobItem per job, each holding
 * its TlvFilesRecord. When empty, the view has a single column with a hidden header, and
 * paintEvent draws a hint over it. AddJob switches to the five-column report when the first job
 * arrives. drawRow paints each row by hand: stripes, a check box, elided text and the selection
 * frame. Mouse and key handlers toggle check marks and turn context clicks, Delete, double clicks
 * and dropped files into signals; the list does not act on them itself.
 */
#include "JobListView.h"

#include "Icons.h"

#include <QDragEnterEvent>
#include <QFileInfo>
#include <QHeaderView>
#include <QMimeData>
#include <QPainter>
#include <QStyleOptionHeader>
#include <QStyledItemDelegate>

namespace {

struct TColumn {
    const char* Caption;
    int Width;
    Qt::Alignment Alignment;
};

// The widths are the designed column widths; FitColumns widens them to fit their captions and adds
// any extra space to Source and Destination File.
const TColumn Columns[TJobListView::ColumnCount] = {
    {"Source", 140, Qt::AlignLeft},         {"Length", 65, Qt::AlignRight},
    {"Trimmed Length", 90, Qt::AlignRight}, {"Destination File", 120, Qt::AlignLeft},
    {"Progress", 60, Qt::AlignHCenter},
};

const QColor SelectedFocused(0xB9, 0xCC, 0xEC);
const QColor SelectedUnfocused(0xE5, 0xEC, 0xF8);
const QColor FrameFocused(0x7A, 0xA0, 0xDA);
const QColor FrameUnfocused(0x98, 0xB5, 0xE2);

class TRowHeightDelegate : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        return QSize(QStyledItemDelegate::sizeHint(option, index).width(), TJobListView::RowHeight);
    }
};

} // namespace

QString ElidedPath(const QFontMetrics& metrics, const QString& path, int width) {
    if (metrics.horizontalAdvance(path) <= width) return path;
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    // A path with no '/' is elided in its middle as a whole.
    if (slash < 0) return metrics.elidedText(path, Qt::ElideMiddle, width);
    const QString name = path.mid(slash);
    const int nameWidth = metrics.horizontalAdvance(name);
    const QString folder = metrics.elidedText(path.left(slash), Qt::ElideMiddle, width - nameWidth);
    // Keeps the file name whole and shortens the folder in its middle, unless the name alone is
    // too wide or the folder shrinks to a bare ellipsis or to nothing. In those cases only the
    // name, without its slash, is elided. Example: for "/file.mp4" the folder is empty, so the
    // name alone is shortened.
    if (nameWidth < width && folder != QString(QChar(0x2026)) && !folder.isEmpty()) return folder + name;
    return metrics.elidedText(path.mid(slash + 1), Qt::ElideMiddle, width);
}

TJobItem::TJobItem(const TlvFilesRecord& record) : Record(record) {
    const QString source = QString::fromStdWString(record.SourceFile);
    setText(0, source);
    setText(1, QString::number(record.DurationSec));
    // Both length columns start with the same DurationSec value.
    setText(2, QString::number(record.DurationSec));
    ShowOutputFile(record.OutputFile);
    setText(4, QString());
    setToolTip(0, source);
}

void TJobItem::ShowOutputFile(const std::wstring& file) {
    // The record is updated as well, so Record.OutputFile and the displayed text stay in
    // agreement.
    Record.OutputFile = file;
    const QString path = QString::fromStdWString(file);
    setText(3, QFileInfo(path).fileName());
    setToolTip(3, path);
}

TJobListView::TJobListView(QWidget* parent) : QTreeWidget(parent), FOddRowColor(0xE2, 0xE6, 0xF6) {
    setItemDelegate(new TRowHeightDelegate(this));
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    setItemsExpandable(false);
    setAllColumnsShowFocus(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setTextElideMode(Qt::ElideRight);
    setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DropOnly);
    header()->setStretchLastSection(false);
    header()->setSectionsMovable(false);
    QFont headerFont = header()->font();
    headerFont.setPointSizeF(headerFont.pointSizeF() * 0.92);
    header()->setFont(headerFont);
    // the columns are narrow: the header keeps to the small padding the rows use
    header()->setStyleSheet(
        QStringLiteral("QHeaderView::section { padding-left: 3px; padding-right: 3px; }"));
    // The view starts empty, with one column and no header, until AddJob switches it to the report
    // layout.
    ShowAsEmptyList();
}

void TJobListView::ShowAsEmptyList() {
    clear();
    setColumnCount(1);
    setHeaderHidden(true);
}

void TJobListView::ShowAsReport() {
    setColumnCount(ColumnCount);
    QStringList captions;
    for (const TColumn& column : Columns)
        captions << QString::fromLatin1(column.Caption);
    setHeaderLabels(captions);
    for (int c = 0; c < ColumnCount; ++c)
        headerItem()->setTextAlignment(c, Qt::AlignLeft | Qt::AlignVCenter);
    setHeaderHidden(false);
    FitColumns();
}

void TJobListView::FitColumns() {
    // In the empty layout there is only one column, and nothing is fitted.
    if (columnCount() != ColumnCount) return;
    const int extra = std::max(0, width() - DesignedWidth);
    for (int c = 0; c < ColumnCount; ++c) {
        // a column is never narrower than its caption
        int width = std::max(Columns[c].Width, CaptionWidth(c));
        if (c == 0) width += extra / 2;
        // Extra width is split between Source and Destination File. Example: 101 spare pixels give
        // Source 50 and Destination 51, so no pixel is lost to rounding.
        if (c == 3) width += extra - extra / 2;
        setColumnWidth(c, width);
    }
}

int TJobListView::CaptionWidth(int column) const {
    // as the header paints it (the header's own size hint measures a bold caption)
    QStyleOptionHeader option;
    option.initFrom(header());
    option.section = column;
    option.text = headerItem()->text(column);
    option.fontMetrics = header()->fontMetrics();
    return header()->style()->sizeFromContents(QStyle::CT_HeaderSection, &option, QSize(), header()).width();
}

void TJobListView::resizeEvent(QResizeEvent* event) {
    QTreeWidget::resizeEvent(event);
    FitColumns();
}

TJobItem* TJobListView::AddJob(const TlvFilesRecord& record) {
    // The report layout is set up only for the first job after the list was empty; later jobs
    // reuse it.
    if (topLevelItemCount() == 0) ShowAsReport();
    auto* item = new TJobItem(record);
    for (int c = 0; c < ColumnCount; ++c)
        item->setTextAlignment(c, Columns[c].Alignment | Qt::AlignVCenter);
    addTopLevelItem(item);
    return item;
}

TJobItem* TJobListView::Job(int row) const {
    // The cast relies on every top-level item coming from AddJob. A row out of range gives a null
    // pointer.
    return static_cast<TJobItem*>(topLevelItem(row));
}

int TJobListView::SelectedRow() const {
    const QList<QTreeWidgetItem*> selected = selectedItems();
    // With single selection there is at most one selected item; no selection gives -1.
    return selected.isEmpty() ? -1 : indexOfTopLevelItem(selected.first());
}

void TJobListView::SelectRow(int row) {
    QTreeWidgetItem* item = topLevelItem(row);
    if (!item) return;
    setCurrentItem(item);
    item->setSelected(true);
}

bool TJobListView::HasCaption(const QString& caption) const {
    // Column 0 holds the source path, so this compares against the path as displayed.
    for (int i = 0; i < topLevelItemCount(); ++i)
        if (topLevelItem(i)->text(0) == caption) return true;
    return false;
}

bool TJobListView::HasSource(const std::wstring& source) const {
    for (int i = 0; i < JobCount(); ++i)
        if (Job(i)->Record.SourceFile == source) return true;
    return false;
}

bool TJobListView::RemoveSelected() {
    const int row = SelectedRow();
    if (row < 0) return false;
    delete takeTopLevelItem(row);
    if (topLevelItemCount() == 0) {
        ShowAsEmptyList();
    } else {
        // The row that moved into the removed one's place is selected, or the new last row.
        // Example: removing row 4 of 5 leaves 4 rows, so min(4, 3) selects row 3.
        SelectRow(std::min(row, topLevelItemCount() - 1));
    }
    viewport()->update();
    return true;
}

void TJobListView::RemoveAll() {
    ShowAsEmptyList();
    viewport()->update();
}

void TJobListView::SetOddRowColor(const QColor& color) {
    FOddRowColor = color;
    viewport()->update();
}

QRect TJobListView::CheckBoxRect(const QRect& row) {
    // The box spans x from left+2 to left+14 and is inset 2 pixels from the row's top and bottom.
    // mousePressEvent hit-tests against the same rectangle.
    return QRect(QPoint(row.left() + 2, row.top() + 2), QPoint(row.left() + 14, row.bottom() - 2));
}

void TJobListView::drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                           const QModelIndex& index) const {
    const int row = index.row();
    const auto* item = static_cast<const TJobItem*>(topLevelItem(row));
    if (!item) return;
    const int lastColumn = columnCount() - 1;
    const int left = columnViewportPosition(0);
    const int right = columnViewportPosition(lastColumn) + columnWidth(lastColumn);
    // The row's rectangle runs from column 0's left edge to the last column's right edge, so the
    // stripe, the box and the frame cover all columns.
    const QRect bounds(left, option.rect.top(), right - left, option.rect.height());
    const bool selected = item->isSelected();
    const bool focused = hasFocus();

    painter->save();
    // Odd rows get the striped color and even rows white; selection overrides both, with a
    // stronger color while the view has focus.
    QColor fill = row % 2 == 1 ? FOddRowColor : QColor(Qt::white);
    if (selected) fill = focused ? SelectedFocused : SelectedUnfocused;
    painter->fillRect(bounds.adjusted(1, 0, -1, 0), fill);

    const QRect box = CheckBoxRect(bounds);
    painter->setRenderHint(QPainter::Antialiasing, false);
    painter->setPen(QPen(Qt::black, 2));
    painter->setBrush(Qt::NoBrush);
    painter->drawRect(box);
    if (item->Checked) {
        painter->setRenderHint(QPainter::Antialiasing, true);
        // The tick is drawn with antialiasing, while the box's straight edges are drawn without it
        // so they stay crisp.
        const QPoint tick[] = {QPoint(bounds.left() + 4, bounds.top() + 6),
                               QPoint(bounds.left() + 6, bounds.top() + 11),
                               QPoint(bounds.left() + 11, bounds.top() + 5)};
        painter->drawPolyline(tick, 3);
        painter->setRenderHint(QPainter::Antialiasing, false);
    }

    painter->setPen(option.palette.color(QPalette::Text));
    painter->setFont(option.font);
    for (int c = 0; c <= lastColumn; ++c) {
        QRect label(columnViewportPosition(c), bounds.top(), columnWidth(c), bounds.height());
        // Text in column 0 starts 3 pixels right of the check box, then each label is inset by 3
        // pixels on both sides.
        if (c == 0) label.setLeft(box.right() + 3);
        label.adjust(3, 0, -3, 0);
        const Qt::Alignment alignment =
            Qt::Alignment(item->textAlignment(c)) & Qt::AlignHorizontal_Mask ?: Qt::AlignLeft;
        // the names keep their ends: a file name tells rows apart, not its folder's start
        const QString text =
            c == 0 || c == 3
                ? ElidedPath(painter->fontMetrics(), item->text(c), label.width())
                : painter->fontMetrics().elidedText(item->text(c), Qt::ElideRight, label.width());
        painter->drawText(label, int(alignment | Qt::AlignVCenter | Qt::TextSingleLine), text);
    }

    if (selected) {
        painter->setPen(QPen(focused ? FrameFocused : FrameUnfocused, 1));
        painter->drawRect(bounds.adjusted(0, 0, -1, -1));
    }
    painter->restore();
}

void TJobListView::paintEvent(QPaintEvent* event) {
    QTreeWidget::paintEvent(event);
    // The hint is drawn only when there are no items, and on top of what the base view painted.
    if (topLevelItemCount() > 0) return;
    QPainter painter(viewport());
    PaintEmptyList(painter);
}

void TJobListView::PaintEmptyList(QPainter& painter) const {
    if (!FBackground.isNull()) {
        // A background pixmap, when set, replaces the built-in picture and is drawn at the
        // viewport's top-left corner.
        painter.drawPixmap(0, 0, FBackground);
        return;
    }
    // The built-in picture: what the list is for and how files get into it.
    const QRect area = viewport()->rect();
    const QPixmap glyph = Icons::Pixmap(QStringLiteral("add"), QSize(48, 48));
    // The 48-pixel glyph starts 52 pixels above the centre. The title starts 56 pixels below the
    // glyph's top, and the hint text starts 84 pixels below it.
    const int top = area.center().y() - 52;
    painter.setOpacity(0.55);
    painter.drawPixmap(area.center().x() - 24, top, glyph);
    painter.setOpacity(1.0);
    QFont title = font();
    title.setPointSizeF(title.pointSizeF() * 1.25);
    title.setBold(true);
    painter.setFont(title);
    painter.setPen(palette().color(QPalette::Disabled, QPalette::Text));
    painter.drawText(QRect(area.left(), top + 56, area.width(), 26), Qt::AlignCenter,
                     QStringLiteral("No files to convert"));
    painter.setFont(font());
    painter.drawText(QRect(area.left(), top + 84, area.width(), 40), Qt::AlignHCenter | Qt::AlignTop,
                     QStringLiteral("Click Add, or drop video and audio files or folders here."));
}

void TJobListView::ToggleCheck(QTreeWidgetItem* item) {
    auto* job = static_cast<TJobItem*>(item);
    job->Checked = !job->Checked;
    // Only this row is repainted; the signal carries the row's index.
    viewport()->update(visualItemRect(item));
    emit CheckChanged(indexOfTopLevelItem(item));
}

void TJobListView::mousePressEvent(QMouseEvent* event) {
    // A right click selects the row under the cursor, if any, and asks for a context menu at the
    // global position. The base handler is not called.
    if (event->button() == Qt::RightButton) {
        if (QTreeWidgetItem* item = itemAt(event->position().toPoint())) {
            setCurrentItem(item);
            item->setSelected(true);
        }
        emit ContextMenuAt(event->globalPosition().toPoint());
        return;
    }
    // The item is looked up before the base handler runs, and the check box is tested only for a
    // left press on an item.
    QTreeWidgetItem* item = itemAt(event->position().toPoint());
    QTreeWidget::mousePressEvent(event);
    if (item && event->button() == Qt::LeftButton) {
        QRect row = visualItemRect(item);
        // The box is measured from column 0's left edge, as in drawRow. It is grown by 1 pixel on
        // every side, so a press on its frame also counts.
        row.setLeft(columnViewportPosition(0));
        if (CheckBoxRect(row).adjusted(-1, -1, 1, 1).contains(event->position().toPoint())) ToggleCheck(item);
    }
}

void TJobListView::mouseDoubleClickEvent(QMouseEvent* event) {
    QTreeWidget::mouseDoubleClickEvent(event);
    // The base handler runs first, so the row under the cursor is already selected when
    // RowDoubleClicked is emitted.
    if (const int row = SelectedRow(); row >= 0 && event->button() == Qt::LeftButton)
        emit RowDoubleClicked(row);
}

void TJobListView::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Space && currentItem()) {
        ToggleCheck(currentItem());
        return;
    }
    // Delete only emits DeleteRequested; the receiver decides whether to call RemoveSelected.
    if (event->key() == Qt::Key_Delete && event->modifiers() == Qt::NoModifier && currentItem()) {
        emit DeleteRequested();
        return;
    }
    QTreeWidget::keyPressEvent(event);
}

void TJobListView::dragEnterEvent(QDragEnterEvent* event) {
    // Only drags that carry URLs are accepted; the same test runs again on every move.
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
    else
        event->ignore();
}

void TJobListView::dragMoveEvent(QDragMoveEvent* event) {
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
    else
        event->ignore();
}

void TJobListView::dropEvent(QDropEvent* event) {
    QStringList paths;
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile()) paths << url.toLocalFile();
    if (paths.isEmpty()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    emit PathsDropped(paths);
}
