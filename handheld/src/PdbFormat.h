// Palm OS database file (.pdb) layout shared by the writer and the reader.
// Every number wider than one byte is big-endian.
//
// File
//   Field          Offset        Size           Notes
//   header         0             78             see below
//   entry list     78            8 * n          record databases; 10 * n for resource databases
//   gap            78 + 8n       2              two zero bytes; written, never read
//   record data    80 + 8n       sum of sizes   records back to back, no padding
//
// Header
//   Field               Offset  Size  Written as
//   name                0       32    name, its zero byte, zero bytes up to 32
//   attributes          32      2     0; bit 0x0001 marks a resource database
//   version             34      2     0
//   creationDate        36      4     seconds since 1904-01-01 (plus 86, see kDateOffset)
//   modificationDate    40      4     same as creationDate
//   lastBackupDate      44      4     0
//   modificationNumber  48      4     0
//   appInfoID           52      4     0
//   sortInfoID          56      4     0
//   type                60      4     four characters, no terminator
//   creator             64      4     four characters, no terminator
//   uniqueIDSeed        68      4     0
//   nextRecordListID    72      4     0
//   numRecords          76      2     number of entries, unsigned
//
// Record entry                      Resource entry (read only)
//   offset      0  4                  type    0  4
//   attributes  4  1                  id      4  2
//   uniqueID    5  3                  offset  6  4
//
// Files carry no record lengths: a record runs to the next entry's offset, the last one to the end
// of the file.
#pragma once

#include <cstddef>
#include <cstdint>

namespace handheld::pdb {

constexpr std::size_t kNameSize = 32;
constexpr std::size_t kCodeSize = 4;  // type and creator

constexpr std::size_t kNameOffset = 0;
constexpr std::size_t kAttributesOffset = 32;
constexpr std::size_t kVersionOffset = 34;
constexpr std::size_t kCreationDateOffset = 36;
constexpr std::size_t kModificationDateOffset = 40;
constexpr std::size_t kLastBackupDateOffset = 44;
constexpr std::size_t kModificationNumberOffset = 48;
constexpr std::size_t kAppInfoIdOffset = 52;
constexpr std::size_t kSortInfoIdOffset = 56;
constexpr std::size_t kTypeOffset = 60;
constexpr std::size_t kCreatorOffset = 64;
constexpr std::size_t kUniqueIdSeedOffset = 68;
constexpr std::size_t kNextRecordListIdOffset = 72;
constexpr std::size_t kNumRecordsOffset = 76;
constexpr std::size_t kHeaderSize = 78;

constexpr std::size_t kRecordEntrySize = 8;
constexpr std::size_t kRecordEntryOffsetField = 0;
constexpr std::size_t kRecordEntryIdField = 4;  // attributes byte and 24-bit uniqueID as one value

constexpr std::size_t kResourceEntrySize = 10;
constexpr std::size_t kResourceEntryTypeField = 0;
constexpr std::size_t kResourceEntryIdField = 4;
constexpr std::size_t kResourceEntryOffsetField = 6;

constexpr std::size_t kGapSize = 2;

constexpr std::uint16_t kResourceAttribute = 0x0001;

// The largest count the 16-bit numRecords can carry.
constexpr int kMaxRecords = 65535;

// Seconds added to the Unix time for the header dates. The true 1904-to-1970 distance is
// 2082844800; the files have always carried dates 86 seconds ahead of it, and still do.
constexpr std::int64_t kDateOffset = 2082844886;

}  // namespace handheld::pdb
