/*
 * Serves a lookup table's names and IDs to the drop-down and finds the row of a given ID. The row
 * count taken in the constructor guards the rest: without a table or name field it is 0, so data()
 * and rowOfId() return before they touch either pointer. Read errors end as empty values or -1 and
 * do not reach the view.
 */
#include "LookupListModel.h"

#include "store/Field.h"
#include "ui/db/CellText.h"

namespace ui {

LookupListModel::LookupListModel(store::Table* table, const store::Field* name, const store::Field* id,
                                 QObject* parent)
    : QAbstractListModel(parent), table_(table), name_(name), id_(id) {
    try {
        rows_ = table_ && name_ ? table_->ViewRowCount() : 0;
    } catch (...) {
        rows_ = 0;
    }
}

int LookupListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_; }

QVariant LookupListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rows_) return {};
    try {
        if (role == Qt::DisplayRole)
            return cellText(table_->ViewValue(index.row(), name_->Index()), name_->DataType());
        if (role == IdRole) {
            bool ok = false;
            const std::int64_t id = idAt(index.row(), &ok);
            return ok ? QVariant::fromValue(static_cast<qlonglong>(id)) : QVariant();
        }
    } catch (...) {
    }
    return {};
}

std::int64_t LookupListModel::idAt(int row, bool* ok) const {
    *ok = false;
    if (!id_) return 0;
    const store::Value v = table_->ViewValue(row, id_->Index());
    // Only an integer value counts as an ID; an empty or other value leaves ok false, and the 0
    // returned means nothing.
    if (auto i = std::get_if<std::int64_t>(&v)) {
        *ok = true;
        return *i;
    }
    return 0;
}

int LookupListModel::rowOfId(std::int64_t id) const {
    if (!id_ || rows_ == 0) return -1;
    try {
        // Lookup tables are keyed: their rows come in ascending ID, so a search halves its way
        // there instead of reading a long list. A pending new row breaks the order: walk then.
        if (table_->GetState() != store::Table::State::Insert) {
            int lo = 0, hi = rows_ - 1;
            bool ordered = true;
            while (lo <= hi) {
                // For IDs 2, 5, 9, 14 and a wanted 9, mid is 1 (5, too small), then 2, which is
                // returned.
                const int mid = lo + (hi - lo) / 2;
                bool ok = false;
                const std::int64_t v = idAt(mid, &ok);
                if (!ok) {
                    ordered = false;
                    break;
                }
                if (v == id) return mid;
                if (v < id) lo = mid + 1;
                else hi = mid - 1;
            }
            // A search that read every ID it met is trusted, so a missing ID costs no walk; one
            // unreadable ID leads to the walk below.
            if (ordered) return -1;
        }
        for (int r = 0; r < rows_; ++r) {
            bool ok = false;
            // Checking ok keeps a wanted ID of 0 from matching a row without an ID.
            if (idAt(r, &ok) == id && ok) return r;
        }
    } catch (...) {
    }
    return -1;
}

}  // namespace ui
