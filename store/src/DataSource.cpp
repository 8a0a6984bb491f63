/*
 * Ties a source to its table from construction to destruction, so the table must outlive it, and
 * lists each link once without deleting it.
 */
#include "store/DataSource.h"

#include <algorithm>

#include "store/Table.h"

namespace store {

DataSource::DataSource(Table& table) : table_(&table) { table_->attach(this); }
DataSource::~DataSource() { table_->detach(this); }

void DataSource::AddLink(DataLink* link) {
    if (std::find(links_.begin(), links_.end(), link) == links_.end()) links_.push_back(link);
}

void DataSource::RemoveLink(DataLink* link) {
    links_.erase(std::remove(links_.begin(), links_.end(), link), links_.end());
}

}  // namespace store
