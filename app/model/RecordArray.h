// The growable record list every model list uses: records held by value, in index order.
#pragma once

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <utility>
#include <vector>

template <typename T> class CRecordArray {
public:
    CRecordArray() = default;
    CRecordArray(const CRecordArray& other) { *this = other; }
    CRecordArray(CRecordArray&&) noexcept = default;
    CRecordArray& operator=(const CRecordArray& other)
    {
        if (this != &other) {
            // Sizes follow the source; the room grows by the list rule, never shrinks.
            Reserve(other.GetSize());
            m_data.assign(other.m_data.begin(), other.m_data.end());
        }
        return *this;
    }
    CRecordArray& operator=(CRecordArray&&) noexcept = default;

    bool operator==(const CRecordArray& other) const { return m_data == other.m_data; }

    int GetSize() const { return static_cast<int>(m_data.size()); }
    int GetCount() const { return GetSize(); }
    bool IsEmpty() const { return m_data.empty(); }
    int GetCapacity() const { return static_cast<int>(m_data.capacity()); }

    // Grows with default records or destroys the records at the end; shrinking keeps the room.
    void SetSize(int size)
    {
        if (size <= 0) {
            RemoveAll();
            return;
        }
        Reserve(size);
        m_data.resize(static_cast<std::size_t>(size));
    }
    void RemoveAll() { std::vector<T>().swap(m_data); }
    // The record is taken by value: it may be an element of this list, which growing would free.
    int Add(T record)
    {
        Reserve(GetSize() + 1);
        m_data.push_back(std::move(record));
        return GetSize() - 1;
    }
    // Adds the records at the end, growing the list once for all of them.
    void Append(std::vector<T>&& records)
    {
        if (records.empty())
            return;
        Reserve(GetSize() + static_cast<int>(records.size()));
        m_data.insert(m_data.end(), std::make_move_iterator(records.begin()), std::make_move_iterator(records.end()));
        records.clear();
    }
    void SetAtGrow(int index, T record)
    {
        if (index < 0)
            return;
        if (index >= GetSize())
            SetSize(index + 1);
        m_data[static_cast<std::size_t>(index)] = std::move(record);
    }
    void RemoveAt(int index, int count = 1)
    {
        if (index < 0 || count <= 0 || index >= GetSize())
            return;
        const int end = std::min(GetSize(), index + count);
        m_data.erase(m_data.begin() + index, m_data.begin() + end);
    }

    // No range check, as every caller indexes within the size it just read.
    T& ElementAt(int index) { return m_data[static_cast<std::size_t>(index)]; }
    const T& ElementAt(int index) const { return m_data[static_cast<std::size_t>(index)]; }
    T& operator[](int index) { return ElementAt(index); }
    const T& operator[](int index) const { return ElementAt(index); }

    typename std::vector<T>::iterator begin() { return m_data.begin(); }
    typename std::vector<T>::iterator end() { return m_data.end(); }
    typename std::vector<T>::const_iterator begin() const { return m_data.begin(); }
    typename std::vector<T>::const_iterator end() const { return m_data.end(); }

    // The room after growing to `size`: the larger of `size` and the old room plus an eighth of
    // the current length, that step being at least 4 and at most 1024.
    static int GrownCapacity(int capacity, int length, int size)
    {
        const int step = std::clamp(length / 8, 4, 1024);
        return std::max(size, capacity + step);
    }

private:
    void Reserve(int size)
    {
        if (size <= GetCapacity())
            return;
        m_data.reserve(static_cast<std::size_t>(GrownCapacity(GetCapacity(), GetSize(), size)));
    }

    std::vector<T> m_data;
};
