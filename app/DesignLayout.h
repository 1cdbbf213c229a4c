// A layout that keeps a form's designed places: at the designed size every widget sits exactly at
// its designed rectangle; when the form is larger, each widget moves and grows by its own shares of
// the extra width and height (a list takes all the extra height, a button under it moves down by
// it). The designed size is the form's minimum.
#pragma once

#include <QLayout>
#include <QRect>

#include <memory>
#include <vector>

// Shares of the extra width (X, Width) and of the extra height (Y, Height), from 0 to 1.
struct TGrowth {
    double X = 0;
    double Y = 0;
    double Width = 0;
    double Height = 0;
};

class TDesignLayout : public QLayout {
  public:
    TDesignLayout(QWidget* form, QSize designed);
    ~TDesignLayout() override;

    // Places `widget` (a child of the form) at `designed`, growing as `growth` says.
    void Place(QWidget* widget, const QRect& designed, TGrowth growth = {});
    QSize Designed() const { return FDesigned; }

    void addItem(QLayoutItem* item) override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    int count() const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect& contents) override;

  private:
    struct TPlace {
        std::unique_ptr<QLayoutItem> Item;
        QRect Designed;
        TGrowth Growth;
    };
    QSize FDesigned;
    std::vector<TPlace> FPlaces;
};
