#ifndef KXTSIMPLEARRAY_H
#define KXTSIMPLEARRAY_H

#include <QDebug>

#include <vector>

// Growable array that reserves its room in steps of a fixed size.
template <typename T>
class KxTSimpleArray
{
public:
    explicit KxTSimpleArray(int growStep = 16) : m_growStep(growStep > 0 ? growStep : 16) {}

    int size() const { return int(m_items.size()); }
    bool isEmpty() const { return m_items.empty(); }
    void clear() { m_items.clear(); }
    void append(const T &item)
    {
        if (m_items.size() == m_items.capacity())
            m_items.reserve(m_items.size() + size_t(m_growStep));
        m_items.push_back(item);
    }
    bool isValidIndex(int index) const { return index >= 0 && index < size(); }
    // Bounds-checked access. Callers check isValidIndex() first; an index
    // outside the array warns and yields the first item, or a default value
    // for an empty array, so that no caller reads outside it.
    T at(int index) const
    {
        if (isValidIndex(index))
            return m_items[size_t(index)];
        qWarning("Illegal array index in KxTSimpleArray::at()");
        return m_items.empty() ? T() : m_items.front();
    }
    const T &operator[](int index) const { return m_items[size_t(index)]; }
    T &operator[](int index) { return m_items[size_t(index)]; }

private:
    std::vector<T> m_items;
    int m_growStep;
};

#endif
