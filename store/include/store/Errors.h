#pragma once
#include <stdexcept>
#include <string>

namespace store {

// What kind of refusal a store error is, for callers that react to one kind (a compaction that
// found no room, a store held by another program).
enum class StoreFault {
    Other,
    Missing,
    CannotOpen,
    Locked,
    ReadOnly,
    Damaged,
    DiskFull,
    InputOutput,
    Interrupted,  // left mid-change by a writer that stopped; only a connection that may write undoes it
    NotOurs,
    NewerVersion,
    OtherKind
};

// Failure of the store or of a table operation; the message is shown to the user as it is.
class StoreError : public std::runtime_error {
public:
    explicit StoreError(const std::string& message, StoreFault fault = StoreFault::Other)
        : std::runtime_error(message), fault_(fault) {}
    StoreFault fault() const { return fault_; }

private:
    StoreFault fault_;
};

// Said when a command or a load finds the store unopened (it was refused at start).
inline constexpr const char* kStoreNotOpenMessage =
    "База данных не открыта, ничего не сделано. Устраните причину, названную при запуске, и запустите "
    "программу снова";

// A compaction at close that failed; the store was closed with all its rows.
class CompactionError : public StoreError {
public:
    using StoreError::StoreError;
};

// Raised by a BeforeDelete handler to cancel the deletion without a message.
class Abort : public std::exception {
public:
    const char* what() const noexcept override { return "Operation aborted"; }
};

}  // namespace store
