// listbox.h - a list box: one selected entry or none, a click event on each change of it.
#pragma once

#include <QListWidget>

namespace velmora {

/// A single-selection list. Entering it selects nothing (the first arrow key then selects
/// the first entry); a selection, once made, is not taken away by the mouse or the keys.
/// selectionclicked() is raised on every change of the selection by mouse or keys. It has
/// no horizontal scroll bar.
class ListBox : public QListWidget
{
    Q_OBJECT

public:
    explicit ListBox(QWidget *parent = nullptr);

    /// The selected entry, or nullptr when none is selected.
    QListWidgetItem *selected() const;

signals:
    /// Every change of the selection, by mouse or keys.
    void selectionclicked();

protected:
    /// Runs on each change of the selection, before selectionclicked().
    virtual void selectionchanged() {}
    void focusInEvent(QFocusEvent *event) override;
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex &index,
                                                         const QEvent *event) const override;
};

} // namespace velmora
