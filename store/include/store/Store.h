#pragma once
#include <filesystem>
#include <memory>
#include <string>

#include "store/Database.h"
#include "store/Schema.h"

namespace store {

// Where the eight tables live and how the one connection reaches them.
class Store {
public:
    virtual ~Store() = default;

    // Opens exclusively; creates a missing store with the schema; refuses a foreign file untouched.
    virtual void Open() = 0;
    // Closes; with compact, gives back free space first (only the embedded store compacts).
    virtual void Close(bool compact) = 0;
    virtual std::string tableName(const TableDef& def) const = 0;  // name to use in SQL
    virtual std::string location() const = 0;                     // for messages

    Database& db() { return db_; }
    bool isOpen() const { return db_.isOpen(); }

protected:
    Database db_;
};

// DeskSundukKD: one file holding ZN_Products ... ZN_Customers.
class EmbeddedStore : public Store {
public:
    explicit EmbeddedStore(std::filesystem::path file);
    void Open() override;
    void Close(bool compact) override;
    std::string tableName(const TableDef& def) const override { return def.storeName; }
    std::string location() const override { return file_.string(); }
    static constexpr const char* kDefaultFile = "Sundukon14.mdb";

private:
    std::filesystem::path file_;
};

// DeskSunduk: a folder with one file per table ("Products.db" ...), attached to one connection.
class DataFolderStore : public Store {
public:
    explicit DataFolderStore(std::filesystem::path folder);
    void Open() override;
    void Close(bool compact) override;
    std::string tableName(const TableDef& def) const override { return def.name; }
    std::string location() const override { return folder_.string(); }

    // The folder Data beside the running program.
    static std::filesystem::path besideProgram();

private:
    std::filesystem::path folder_;
};

std::unique_ptr<Store> makeStore(const struct BuildTraits& traits, const std::filesystem::path& location);

}  // namespace store
