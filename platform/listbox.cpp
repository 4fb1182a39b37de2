// listbox.cpp - the list box.
#include "listbox.h"

namespace velmora {

ListBox::ListBox(QWidget *parent) : QListWidget(parent)
{
    setSelectionMode(QAbstractItemView::SingleSelection);
    // A long entry is cut at the edge: a scroll bar would hide a row.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    connect(this, &QListWidget::itemSelectionChanged, this, [this] {
        selectionchanged();
        emit selectionclicked();
    });
}

QListWidgetItem *ListBox::selected() const
{
    const QList<QListWidgetItem *> items = selectedItems();
    return items.isEmpty() ? nullptr : items.first();
}

void ListBox::focusInEvent(QFocusEvent *event)
{
    QListWidget::focusInEvent(event);
    // The view makes the first row current on entry; with nothing selected the list
    // keeps no current row, so that the first arrow key selects the first entry.
    if (!selected() && currentIndex().isValid()) {
        const QSignalBlocker blocker(this);
        selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
    }
}

QItemSelectionModel::SelectionFlags ListBox::selectionCommand(const QModelIndex &index,
                                                              const QEvent *event) const
{
    const QItemSelectionModel::SelectionFlags flags = QListWidget::selectionCommand(index, event);
    // Ctrl with a click or Space would clear the one selection: a list box keeps it.
    if (flags & (QItemSelectionModel::Deselect | QItemSelectionModel::Toggle))
        return QItemSelectionModel::NoUpdate;
    return flags;
}

} // namespace velmora
