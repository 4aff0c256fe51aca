/*
 * A tree widget used as a flat table whose rows scripts address by number. m_items keeps the items
 * in the order they were added, and a row number is an index into it, so sorting the view does not
 * change which row a number means. The methods that take a row number look it up through item().
 */
#include "kxscriptlistview.h"

#include <QHeaderView>
#include <QScriptContext>

KxScriptListView::KxScriptListView(QWidget *parent) : QTreeWidget(parent)
{
    setObjectName(QStringLiteral("KxListView"));
    // Hides the expand arrows, as the rows have no children.
    setRootIsDecorated(false);
}

void KxScriptListView::setColumns(const QStringList &titles)
{
    setColumnCount(titles.size());
    setHeaderLabels(titles);
}

int KxScriptListView::addItem(const QStringList &texts)
{
    auto *row = new QTreeWidgetItem(this, texts);
    m_items.append(row);
    return m_items.size() - 1;
}

int KxScriptListView::addCheckItem(const QStringList &texts, bool checked)
{
    const int row = addItem(texts);
    // The flag lets the user toggle the box; the check state on column 0 is what makes it appear.
    m_items[row]->setFlags(m_items[row]->flags() | Qt::ItemIsUserCheckable);
    m_items[row]->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
    return row;
}

QTreeWidgetItem *KxScriptListView::item(int row) const
{
    // value() gives null for a negative or too large row. The callers then return an empty text or
    // false, or do nothing, while the script sees the RangeError.
    QTreeWidgetItem *found = m_items.value(row);
    if (!found && context())
        context()->throwError(QScriptContext::RangeError, QStringLiteral("the list has no row %1").arg(row));
    return found;
}

QString KxScriptListView::getItemText(int row, int column) const
{
    QTreeWidgetItem *found = item(row);
    return found ? found->text(column) : QString();
}

bool KxScriptListView::isItemChecked(int row) const
{
    QTreeWidgetItem *found = item(row);
    return found && found->checkState(0) == Qt::Checked;
}

void KxScriptListView::setItemChecked(int row, bool checked)
{
    if (QTreeWidgetItem *found = item(row))
        found->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
}

void KxScriptListView::clearItems()
{
    // The tree owns the items and clear() deletes them, so the pointers have to go as well.
    // Numbering starts again at 0.
    m_items.clear();
    clear();
}

void KxScriptListView::setSortColumn(int column)
{
    // Sorting stays on, so rows added later are sorted into place too.
    setSortingEnabled(true);
    sortByColumn(column, Qt::AscendingOrder);
}

void KxScriptListView::setStretchLastColumn(bool stretch)
{
    header()->setStretchLastSection(stretch);
}

void KxScriptListView::setExtendedSelection(bool extended)
{
    setSelectionMode(extended ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
}
