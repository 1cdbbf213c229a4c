// The job list: a checkable report list of source files, each row owning its job record, drawn
// row by row in the program's own colours. While it is empty it shows the background picture.
#pragma once

#include "OutputOptionsBuilder.h"

#include <QPixmap>
#include <QTreeWidget>

// A path as `width` pixels allow: whole, else the file name whole after its folder shortened in the
// middle, else the file name shortened in the middle.
QString ElidedPath(const QFontMetrics& metrics, const QString& path, int width);

// One row: the caption and four texts, its tick, and the job record it owns.
class TJobItem : public QTreeWidgetItem {
  public:
    explicit TJobItem(const TlvFilesRecord& record);
    // The output the row's conversion writes: its name in the Destination File column, the whole
    // path in the column's tooltip.
    void ShowOutputFile(const std::wstring& file);
    TlvFilesRecord Record;
    bool Checked = true;
};

class TJobListView : public QTreeWidget {
    Q_OBJECT
  public:
    static constexpr int ColumnCount = 5;
    // Rows as high as the drawn check box needs to be square.
    static constexpr int RowHeight = 16;
    // The list's designed width: beyond it, Source and Destination File share the extra width.
    static constexpr int DesignedWidth = 495;

    explicit TJobListView(QWidget* parent = nullptr);

    // Appends a row for the record, ticked; the first row creates the five columns.
    TJobItem* AddJob(const TlvFilesRecord& record);
    TJobItem* Job(int row) const;
    int JobCount() const { return topLevelItemCount(); }
    int SelectedRow() const; // -1 when none
    void SelectRow(int row);
    bool HasCaption(const QString& caption) const;
    // Whether a row converts this file (its name's bytes compared, not the text shown).
    bool HasSource(const std::wstring& source) const;

    // Deletes the selected row; the selection moves to the row that took its place or the new last
    // row. False when no row was selected.
    bool RemoveSelected();
    void RemoveAll();

    void SetOddRowColor(const QColor& color);
    // The picture the empty list shows at its top-left corner (none: the built-in hint).
    void SetBackgroundPicture(const QPixmap& picture) { FBackground = picture; }

    // The check box of column 0, relative to the row's rectangle.
    static QRect CheckBoxRect(const QRect& row);

  signals:
    void ContextMenuAt(const QPoint& globalPos);
    void RowDoubleClicked(int row);
    void PathsDropped(const QStringList& paths);
    void CheckChanged(int row);
    // The Delete key on a row: the window removes the selected row as Remove does.
    void DeleteRequested();

  protected:
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                 const QModelIndex& index) const override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

  private:
    void ShowAsEmptyList();
    void ShowAsReport();
    // The starting widths, Source and Destination File wider by the room beyond the designed width.
    void FitColumns();
    int CaptionWidth(int column) const;
    void ToggleCheck(QTreeWidgetItem* item);
    void PaintEmptyList(QPainter& painter) const;

    QColor FOddRowColor;
    QPixmap FBackground;
};
