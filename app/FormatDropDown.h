// The format box with its arrow button, and the floating owner-drawn list of formats that opens
// from it. The main window's list opens upward over the window and grows with its rows; the
// profile editor's keeps the place and size its window gives it.
#pragma once

#include "FormatList.h"

#include <QLineEdit>
#include <QListWidget>
#include <QToolButton>
#include <QWidget>

class TFormatListBox;

class TFormatDropDown : public QWidget {
    Q_OBJECT
  public:
    enum TPlacement { OpensUpward, KeepsPlace };

    // The list floats as a child of `listParent` (the window).
    TFormatDropDown(QWidget* listParent, TPlacement placement, QWidget* parent = nullptr);

    // Rebuilds the rows from the settings, shows the caption and selects its row (or none).
    void Fill(const TIniFile& settings, const QString& caption);
    void SetAvailability(TFormatListRows::TAvailability availability);
    // The text of the box; reading the stored caption again is the caller's (see CaptionWanted).
    void SetCaption(const QString& caption);
    QString Caption() const { return FBox->text(); }

    void ShowList();
    void HideList();
    void ToggleList();
    bool ListShowing() const;

    const TFormatListRows& Rows() const { return FRows; }
    TFormatListRows& Rows() { return FRows; }
    TFormatListBox* List() const { return FList; }
    QLineEdit* Box() const { return FBox; }
    QToolButton* Arrow() const { return FArrow; }

    // Places the list in the main window by the height rule (after rows changed).
    void PlaceList();
    // The list control's row count changed: rebuild its items from Rows().
    void SyncList();

  signals:
    void FormatChosen(int code, const QString& caption);
    // The arrow and a double click on the box re-read the stored caption before opening.
    void CaptionWanted();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void OpenFromBox(bool moveCursor);
    void SelectCaptionRow();

    TPlacement FPlacement;
    QLineEdit* FBox;
    QToolButton* FArrow;
    TFormatListBox* FList;
    TFormatListRows FRows;
};

// The floating list: rows 20 pixels high, drawn by the program, the highlight follows the mouse.
class TFormatListBox : public QListWidget {
    Q_OBJECT
  public:
    TFormatListBox(TFormatDropDown& owner, QWidget* parent);
    // Where a mouse-down at `pos` lands: toggle a header (glyph zone) or choose a format.
    void PressAt(const QPoint& pos);

  protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

  private:
    void Choose(int row);
    TFormatDropDown& FOwner;
};
