#ifndef KXSCRIPTLISTVIEW_H
#define KXSCRIPTLISTVIEW_H

#include "kxglobal.h"

#include <QScriptable>
#include <QTreeWidget>

// `new KxListView()` in scripts: a list of rows with columns, optionally
// with check boxes. Rows are numbered in the order they were added, however
// the view sorts them.
class KxScriptListView : public QTreeWidget, protected QScriptable
{
    Q_OBJECT
public:
    explicit KxScriptListView(QWidget *parent = nullptr);

public Q_SLOTS:
    void setColumns(const QStringList &titles);
    // Returns the row number.
    int addItem(const QStringList &texts);
    int addCheckItem(const QStringList &texts, bool checked);
    int getItemCount() const { return m_items.size(); }
    QString getItemText(int row, int column) const;
    bool isItemChecked(int row) const;
    void setItemChecked(int row, bool checked);
    void clearItems();
    void setSortColumn(int column);
    // Whether the last column takes the width the others leave.
    void setStretchLastColumn(bool stretch);
    // Extended selection: Shift and Ctrl/Cmd extend it; otherwise one row.
    void setExtendedSelection(bool extended);

private:
    QTreeWidgetItem *item(int row) const;
    QList<QTreeWidgetItem *> m_items;
};

#endif
