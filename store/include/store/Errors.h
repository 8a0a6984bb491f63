#pragma once
#include <stdexcept>
#include <string>

namespace store {

// Failure of the store or of a table operation; the message is shown to the user as it is.
class StoreError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Raised by a BeforeDelete handler to cancel the deletion without a message.
class Abort : public std::exception {
public:
    const char* what() const noexcept override { return "Operation aborted"; }
};

}  // namespace store
