#pragma once
#include <algorithm>
#include <vector>

namespace store {

class Field;
class Table;

// A bound control's view of a table. Notifications are held back while the table is in batch mode.
class DataLink {
public:
    virtual ~DataLink() = default;
    virtual void ActiveChanged() {}
    virtual void DataSetChanged() {}   // rows reloaded, added or removed; the current row may have moved
    virtual void DataSetScrolled() {}  // the current row moved
    virtual void RecordChanged(const Field* field) {}  // a value of the current row changed; nullptr: all
    virtual void StateChanged() {}     // browse, edit or insert
    virtual void UpdateData() {}       // put an unfinished editor value into its field before a post
};

// Presents one table to its bound controls.
class DataSource {
public:
    explicit DataSource(Table& table);
    ~DataSource();
    DataSource(const DataSource&) = delete;
    DataSource& operator=(const DataSource&) = delete;

    Table& DataSet() const { return *table_; }
    void AddLink(DataLink* link);
    void RemoveLink(DataLink* link);

    // Called by the table.
    template <typename Fn> void notify(Fn fn) {
        // A link may remove itself, or another one, while it is told: only links still there are told.
        auto copy = links_;
        for (DataLink* l : copy)
            if (std::find(links_.begin(), links_.end(), l) != links_.end()) fn(*l);
    }

private:
    Table* table_;
    std::vector<DataLink*> links_;
};

}  // namespace store
