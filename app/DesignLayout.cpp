#include "DesignLayout.h"

#include <QWidget>
#include <QWidgetItem>

#include <cmath>

TDesignLayout::TDesignLayout(QWidget* form, QSize designed) : QLayout(form), FDesigned(designed) {
    setContentsMargins(0, 0, 0, 0);
    setSizeConstraint(QLayout::SetMinimumSize);
}

TDesignLayout::~TDesignLayout() = default;

void TDesignLayout::Place(QWidget* widget, const QRect& designed, TGrowth growth) {
    addChildWidget(widget);
    FPlaces.push_back({std::make_unique<QWidgetItem>(widget), designed, growth});
    invalidate();
}

void TDesignLayout::addItem(QLayoutItem* item) {
    // items added the usual way keep their place where they are
    const QRect at = item->geometry();
    FPlaces.push_back({std::unique_ptr<QLayoutItem>(item), at, {}});
}

QLayoutItem* TDesignLayout::itemAt(int index) const {
    return index >= 0 && index < count() ? FPlaces[static_cast<size_t>(index)].Item.get() : nullptr;
}

QLayoutItem* TDesignLayout::takeAt(int index) {
    if (index < 0 || index >= count()) return nullptr;
    QLayoutItem* item = FPlaces[static_cast<size_t>(index)].Item.release();
    FPlaces.erase(FPlaces.begin() + index);
    return item;
}

int TDesignLayout::count() const {
    return static_cast<int>(FPlaces.size());
}

// The designed places are in the form's own coordinates, frame and title included, while a layout
// is handed the form's contents: its margins are taken off here and put back in setGeometry.
QSize TDesignLayout::sizeHint() const {
    return minimumSize();
}

QSize TDesignLayout::minimumSize() const {
    const QMargins margins = parentWidget() ? parentWidget()->contentsMargins() : QMargins();
    return FDesigned.shrunkBy(margins);
}

void TDesignLayout::setGeometry(const QRect& contents) {
    QLayout::setGeometry(contents);
    const QRect area = parentWidget() ? contents.marginsAdded(parentWidget()->contentsMargins()) : contents;
    const int extraWidth = std::max(0, area.width() - FDesigned.width());
    const int extraHeight = std::max(0, area.height() - FDesigned.height());
    const auto share = [](int extra, double part) { return static_cast<int>(std::lround(extra * part)); };
    for (const TPlace& place : FPlaces) {
        const QRect& d = place.Designed;
        // edges rather than sizes are rounded, so that neighbours that share an edge keep sharing it
        const int left = d.left() + share(extraWidth, place.Growth.X);
        const int top = d.top() + share(extraHeight, place.Growth.Y);
        const int right = d.left() + d.width() + share(extraWidth, place.Growth.X + place.Growth.Width);
        const int bottom = d.top() + d.height() + share(extraHeight, place.Growth.Y + place.Growth.Height);
        const QRect rect(area.left() + left, area.top() + top, right - left, bottom - top);
        // a widget takes its place as designed, whatever its size policy would make of it
        if (QWidget* widget = place.Item->widget())
            widget->setGeometry(rect);
        else
            place.Item->setGeometry(rect);
    }
}
