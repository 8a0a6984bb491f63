/*
 * Builds the Russian messages shown when a store cannot be used, each paired with a StoreFault
 * that callers can test without reading the text. An SQLite result code passes through faultOfCode
 * to get its fault, and refusal turns that fault into a sentence about the store as a whole. The
 * remaining functions cover cases that need more detail, such as a table file of the wrong kind or
 * a missing column. Nothing here throws or touches the disk: the errors are returned, and throwing
 * them is left to the caller.
 */
#include "Refusals.h"

#include <sqlite3.h>

namespace store {

namespace {

// "Файл базы данных X" / "Каталог данных X", the subject of every sentence below.
std::string subject(const StorePlace& place) {
    // Both nouns are masculine in Russian, so the sentences below can continue with the same verb
    // and adjective forms for a folder and a file.
    return (place.folder ? "Каталог данных " : "Файл базы данных ") + place.path;
}

// An empty message adds nothing, so no empty parentheses appear after the advice.
std::string withCause(std::string text, const std::string& sqliteMessage) {
    if (!sqliteMessage.empty()) text += " (" + sqliteMessage + ")";
    return text;
}

// What must be writable for the store to be written.
const char* writableParts(const StorePlace& place) {
    // A file store needs its folder writable too, because SQLite creates its journal beside the
    // database.
    return place.folder ? "каталог и файлы таблиц" : "файл и его каталог";
}

// Continues a sentence whose subject is the file, while the next constant starts a new clause
// after a semicolon. Each carries its own leading space and full stop, so the text added after it
// must begin with a space.
const char* const kUntouched = " и оставлен без изменений.";
const std::string kLeftAsIs = " он оставлен без изменений.";

}  // namespace

StoreFault faultOfCode(int code) {
    // A read-only connection meets a journal (or WAL) that a stopped writer left: nothing is wrong
    // with the permissions, the change has to be undone first.
    if (code == SQLITE_READONLY_ROLLBACK || code == SQLITE_READONLY_RECOVERY) return StoreFault::Interrupted;
    // The low byte of an extended SQLite code is its primary code: SQLITE_IOERR_READ is 266, and
    // 266 & 0xFF is 10, SQLITE_IOERR. The two codes tested above must come before this mask, which
    // would reduce both to SQLITE_READONLY.
    switch (code & 0xFF) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED: return StoreFault::Locked;
    case SQLITE_READONLY: return StoreFault::ReadOnly;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB: return StoreFault::Damaged;
    case SQLITE_FULL: return StoreFault::DiskFull;
    case SQLITE_CANTOPEN: return StoreFault::CannotOpen;
    case SQLITE_IOERR: return StoreFault::InputOutput;
    default: return StoreFault::Other;
    }
}

// Most cases only fill in text and share the return at the end, which adds SQLite's message.
// Faults without a case of their own, such as NotOurs or NewerVersion, would get the bare default
// wording; the functions further down word those.
StoreError refusal(StoreFault fault, const StorePlace& place, const std::string& sqliteMessage) {
    std::string text;
    switch (fault) {
    case StoreFault::Missing:
        text = place.folder ? "Каталог данных не найден: " + place.path +
                                  ". Проверьте путь: новый каталог данных создаёт только импорт."
                            : "Файл базы данных не найден: " + place.path +
                                  ". Проверьте путь: новый файл базы данных создаёт только импорт.";
        break;
    case StoreFault::CannotOpen:
        text = subject(place) +
               " не удаётся открыть или создать. Проверьте, что каталог, в котором он лежит, существует и "
               "доступен, и повторите.";
        break;
    case StoreFault::Locked:
        text = subject(place) +
               " занят другой программой. Закройте программу, которая с ним работает (например, вторую "
               "копию этой), и повторите.";
        break;
    case StoreFault::ReadOnly:
        text = subject(place) + " доступен только для чтения, записать в него нельзя. Разрешите запись в " +
               writableParts(place) + " и повторите.";
        break;
    case StoreFault::Damaged:
        // For a folder the blame goes to a table file inside it, since each table there has its
        // own file, but the advice is still to restore or remove the folder as a whole.
        text = place.folder ? "В каталоге данных " + place.path +
                                  " повреждён файл таблицы. Восстановите каталог из резервной копии или "
                                  "удалите его и заново импортируйте базы с устройства."
                            : subject(place) +
                                  " повреждён. Восстановите его из резервной копии или удалите его и заново "
                                  "импортируйте базы с устройства.";
        break;
    case StoreFault::DiskFull:
        text = "Нет места на диске для " + std::string(place.folder ? "каталога данных " : "файла базы данных ") +
               place.path + ". Освободите место на диске и повторите.";
        break;
    case StoreFault::InputOutput:
        text = subject(place) +
               ": диск не дал прочитать или записать его. Проверьте диск и место на нём и повторите.";
        break;
    // Returns at once, so that sqliteMessage is left out.
    case StoreFault::Interrupted:
        // SQLite's own words ("attempt to write a readonly database") would point at the wrong cause.
        return StoreError(subject(place) + " остался посреди изменения: программа, которая его меняла, прервалась. "
                                           "Прочитать его можно, только когда это изменение будет отменено, а "
                                           "отменить его может лишь тот, кому разрешена запись в " +
                              writableParts(place) + ". Откройте " + (place.folder ? "каталог" : "файл") +
                              " программой " + (place.folder ? "DeskSunduk" : "DeskSundukKD") +
                              " (или повторите эту команду) от имени такого пользователя, и изменение будет "
                              "отменено.",
                          fault);
    // No advice can be given for an unknown fault, so SQLite's message is the only explanation
    // after the subject.
    default: return StoreError(withCause(subject(place) + ":", sqliteMessage), fault);
    }
    return StoreError(withCause(text, sqliteMessage), fault);
}

// Uses the same fault as a missing store, so a caller testing for Missing has to expect both.
StoreError missingTableFile(const std::string& file) {
    return StoreError("В каталоге данных нет файла таблицы: " + file +
                          ". Верните файл на место или заново импортируйте базы с устройства.",
                      StoreFault::Missing);
}

// Only TableFile changes the wording, because a stray file in a data folder can simply be taken
// out. Any other kind is described as a file that was meant to be the database.
StoreError notOurFile(const std::string& file, PathKind kind) {
    return StoreError(kind == PathKind::TableFile
                          ? "Файл " + file + " в каталоге данных не является таблицей этой программы" + kUntouched +
                                " Уберите его из каталога или укажите другой каталог данных."
                          : "Файл " + file + " не является базой данных этой программы" + kUntouched +
                                " Укажите файл базы данных программы DeskSundukKD.",
                      StoreFault::NotOurs);
}

// Has a fault apart from NotOurs: the file does belong to the program, and the user needs a newer
// program, not another file.
StoreError newerVersion(const std::string& file) {
    return StoreError("Файл " + file + " создан более новой версией программы" + kUntouched +
                          " Откройте его этой новой версией.",
                      StoreFault::NewerVersion);
}

// The file is valid but was opened the wrong way, so the message names the option that opens its
// folder. The function below does the same for the opposite mix-up.
StoreError tableFileGivenAsStoreFile(const std::string& file) {
    return StoreError("Файл " + file +
                          " — это файл таблицы из каталога данных программы DeskSunduk, а не файл базы данных "
                          "DeskSundukKD;" + kLeftAsIs +
                          " Откройте каталог, в котором он лежит, как каталог данных (--data-dir).",
                      StoreFault::OtherKind);
}

// givenAs only changes what the file is said not to be: a table file when it was found as one,
// otherwise the data folder itself.
StoreError storeFileGivenAsDataFolder(const std::string& file, PathKind givenAs) {
    return StoreError("Файл " + file + " — это файл базы данных программы DeskSundukKD, а не " +
                          (givenAs == PathKind::TableFile ? "файл таблицы" : "каталог данных") + " DeskSunduk;" +
                          kLeftAsIs + " Откройте его как файл базы данных DeskSundukKD (--store).",
                      StoreFault::OtherKind);
}

StoreError dataFolderGivenAsStoreFile(const std::string& folder) {
    return StoreError(folder + " — это каталог данных программы DeskSunduk, а не файл базы данных DeskSundukKD. "
                               "Откройте его как каталог данных (--data-dir).",
                      StoreFault::OtherKind);
}

// For a path that exists as the wrong kind of thing, such as a folder where a file is wanted.
// wanted is what the caller needed there, and the default branch serves StoreFile.
StoreError notAFile(const std::string& path, PathKind wanted) {
    switch (wanted) {
    case PathKind::DataFolder:
        return StoreError(path + " — не каталог. Укажите каталог данных программы DeskSunduk.", StoreFault::OtherKind);
    case PathKind::TableFile:
        return StoreError(path + " — не файл таблицы. Уберите это из каталога данных или укажите другой каталог.",
                          StoreFault::OtherKind);
    default:
        return StoreError(path + " — не файл. Укажите файл базы данных программы DeskSundukKD.",
                          StoreFault::OtherKind);
    }
}

// A table file is expected to hold the table its name promises. If files were renamed or swapped,
// holds is the table found and wanted the one looked for, and the advice is to give the names
// back.
StoreError otherTablesFile(const std::string& file, const std::string& holds, const std::string& wanted) {
    return StoreError("Файл " + file + " хранит таблицу " + holds + ", а не " + wanted + ";" +
                          kLeftAsIs + " Верните файлам таблиц их имена.",
                      StoreFault::OtherKind);
}

// Shares CannotOpen with folderNotMade below, and both put the given reason in parentheses only if
// there is one.
StoreError unreadable(const std::string& file, const std::string& reason) {
    return StoreError(withCause("Файл " + file + " не удаётся прочитать. Проверьте права на него и повторите.", reason),
                      StoreFault::CannotOpen);
}

StoreError folderNotMade(const std::string& folder, const std::string& reason) {
    return StoreError(withCause("Каталог данных " + folder +
                                     " не удаётся создать. Проверьте, что его родительский каталог доступен для "
                                     "записи, и повторите.",
                                 reason),
                      StoreFault::CannotOpen);
}

// Returns plain text and not a StoreError, because the store is usable again: this is a notice and
// not a refusal.
std::string interruptedChangeUndone(const StorePlace& place) {
    return subject(place) + " остался посреди изменения: программа, которая его меняла, прервалась. "
                            "Незаконченное изменение отменено: в " + (place.folder ? "каталоге" : "файле") +
           " то, что было сохранено последним.";
}

// In a folder the table file is named, as there may be several; a single database file is already
// the subject, so a pronoun does. file is needed in both cases to name the -shm file. The fault is
// ReadOnly because write permission on the folder is the cure.
StoreError walUnreadable(const StorePlace& place, const std::string& file) {
    return StoreError(subject(place) + ": другая программа перевела " +
                          (place.folder ? "файл таблицы " + file : std::string("его")) +
                          " в режим журнала WAL, а в этом режиме его можно прочитать, только если рядом с ним "
                          "есть файл " + file + "-shm или его можно создать. Разрешите запись в каталог " +
                          (place.folder ? "данных" : "файла") + " и повторите.",
                      StoreFault::ReadOnly);
}

// A missing column or table counts as Damaged even though SQLite can open the file, since
// restoring or importing again is the remedy for both.
StoreError columnMissing(const StorePlace& place, const std::string& table, const std::string& column) {
    return StoreError(subject(place) + " повреждён: в таблице " + table + " нет столбца " + column + ". Восстановите " +
                          (place.folder ? "каталог" : "его") +
                          " из резервной копии или удалите его и заново импортируйте базы с устройства.",
                      StoreFault::Damaged);
}

StoreError tableMissing(const StorePlace& place, const std::string& table) {
    return StoreError(subject(place) + " неполон: в нём нет таблицы " + table +
                          ". Восстановите его из резервной копии или заново импортируйте базы с устройства.",
                      StoreFault::Damaged);
}

}  // namespace store
