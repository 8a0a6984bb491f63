/* The floor the converter is measured against: what an import or an export of the eight handheld
 * files costs at the least on this machine, written in C over SQLite's C API alone.
 *
 *   floor import kd|ds STORE PDB_FOLDER     STORE: a store file (kd) or a data folder (ds)
 *   floor export kd|ds STORE OUT_FOLDER
 *
 * The import does the work the converter's import does, and no more: it empties the eight tables,
 * drops their indexes, reads each file whole and checks its header and entry list, decodes every
 * record with the same checks (lengths, zero bytes, dates) and conversions (Windows-1251 to UTF-8,
 * the cut of texts to the column width, the date to a day count), inserts a keyed table's records
 * in ID order with one prepared statement a table, builds the indexes again, records the stock
 * history (the summed quantity of every store and product before and after, one row a changed one)
 * and commits the one transaction, with the same locking, page cache and syncs as the converter. The export reads each
 * table in table order, builds its records (UTF-8 to Windows-1251, carriage returns out of notes,
 * the cuts, reals narrowed to singles, dates taken apart), writes them into a temporary file beside
 * the target, syncs it, renames it over the target and syncs the folder, file by file.
 *
 * Exits 0 on success, 1 with a line on stderr on any failure. */
#define _GNU_SOURCE /* pread, fdatasync, O_CLOEXEC */
#include <errno.h>
#include <fcntl.h>
#include <iconv.h>
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <sqlite3.h>

/* Moves eight tables between SQLite and handheld files, driven by one description of their columns
   that both directions follow. main sets the mode, the date origin and the character tables, opens
   the store and then calls importAll or exportAll. The import is one transaction: old stock is
   read first, logs and indexes are dropped, files are loaded, then indexes, stock history and logs
   are made again. The export builds each file in memory and replaces the old one by a rename.
   State is kept in file-level variables, and die ends the program on any error. */
enum kind { INTEGER, REAL, TEXT, MEMO, DATE, BYTE };

/* One field of a handheld record and, at the same time, one column of the SQL table; kind decides
   how the value is read, checked and written on both sides. */
struct column {
  const char *name;
  enum kind kind;
};

struct table {
  const char *file;     /* ZN_Products.pdb */
  const char *kdName;   /* table in a store file */
  const char *dsName;   /* table (and its schema) in a data folder */
  const char *dsFile;
  /* Set when the record starts with its ID; the import then sorts the records by it. The other
     tables keep the order of the file. */
  int keyed;
  int ncolumns;
  /* The order is that of the fields in the record, which carries no names or tags. Moving an entry
     would make both directions read the wrong bytes. */
  struct column columns[10];
};

/* The positions matter as well as the contents: tables[0] is the file opened as main, tables[3]
   the stock, tables[5] the sold positions, and indexes points at entries 1 and 5. */
static const struct table tables[8] = {
    {"ZN_Products.pdb", "ZN_Products", "Products", "Products.db", 1, 8,
     {{"ID", INTEGER}, {"NAME", TEXT}, {"NOTES", MEMO}, {"CATEGORY1_ID", INTEGER}, {"PRICE1", REAL},
      {"CURRENCY1_ID", INTEGER}, {"PRICE2", REAL}, {"CURRENCY2_ID", INTEGER}}},
    {"ZN_Categories.pdb", "ZN_Categories", "Categories", "Categories.db", 1, 2, {{"ID", INTEGER}, {"NAME", TEXT}}},
    {"ZN_Currencies.pdb", "ZN_Currencies", "Currencies", "Currencies.db", 1, 3,
     {{"ID", INTEGER}, {"NAME", TEXT}, {"RATE", REAL}}},
    {"ZN_StoresState.pdb", "ZN_StoresState", "StoresState", "StoresState.db", 0, 3,
     {{"STORE_ID", INTEGER}, {"PRODUCT_ID", INTEGER}, {"QTY", INTEGER}}},
    {"ZN_StoresList.pdb", "ZN_StoresList", "StoresList", "StoresList.db", 1, 3,
     {{"ID", INTEGER}, {"NAME", TEXT}, {"NOTES", MEMO}}},
    {"ZN_ReqPos.pdb", "ZN_ReqPos", "ReqPos", "ReqPos.db", 0, 8,
     {{"REQUEST_ID", INTEGER}, {"STORE_ID", INTEGER}, {"PRODUCT_ID", INTEGER}, {"COST", REAL}, {"PROFIT", REAL},
      {"DATE", DATE}, {"QTY", INTEGER}, {"CURRENCY_ID", INTEGER}}},
    {"ZN_Requests.pdb", "ZN_Requests", "Requests", "Requests.DB", 1, 10,
     {{"ID", INTEGER}, {"CUSTOMER_ID", INTEGER}, {"DATE", DATE}, {"FCLOSED", BYTE}, {"REALCOST", REAL},
      {"COST", REAL}, {"DISCOUNTPERCENT", REAL}, {"PROFIT", REAL}, {"CURRENCY_ID", INTEGER}, {"NOTES", MEMO}}},
    {"ZN_Customers.pdb", "ZN_Customers", "Customers", "Customers.DB", 1, 3,
     {{"ID", INTEGER}, {"NAME", TEXT}, {"NOTES", MEMO}}},
};

static int ds;          /* a data folder rather than a store file */
static int textWidth;   /* bytes a TEXT column keeps on import */
static sqlite3 *db;

/* Leaves without a COMMIT, so when an import fails part way SQLite undoes it and the store keeps
   its former rows. */
static void die(const char *what, const char *detail)
{
  fprintf(stderr, "floor: %s%s%s\n", what, detail ? ": " : "", detail ? detail : "");
  exit(1);
}

static void exec(const char *sql)
{
  char *error = NULL;
  if (sqlite3_exec(db, sql, NULL, NULL, &error) != SQLITE_OK) die(sql, error);
}

static const char *nameOf(const struct table *t) { return ds ? t->dsName : t->kdName; }
/* In a data folder the first table's file is the opened database, so its schema is main, and the
   other seven are attached under their own names. A store file has main alone. */
static const char *schemaOf(const struct table *t) { return ds && t != &tables[0] ? t->dsName : "main"; }

/* ---- Windows-1251 ---- */

static unsigned char decodeTable[256][4];  /* UTF-8 bytes, length in [3] */
/* The size covers code points up to U+21FF, enough for the highest ones in Windows-1251, such as №
   at U+2116 and ™ at U+2122. */
static int16_t encodeTable[0x2200];        /* code point to byte, -1 unmapped */

/* Asks iconv once for each of the 256 bytes and fills both directions from the answer, so
   converting a text later is plain table lookup. It has to run before any text is converted. */
static void buildTables(void)
{
  iconv_t cd = iconv_open("UTF-8", "CP1251");
  if (cd == (iconv_t)-1) die("iconv_open", strerror(errno));
  for (int i = 0; i < 0x2200; ++i) encodeTable[i] = -1;
  for (int b = 255; b >= 0; --b) {
    char in = (char)b, out[4], *ip = &in, *op = out;
    size_t il = 1, ol = sizeof out;
    unsigned cp;
    iconv(cd, NULL, NULL, NULL, NULL);
    if (iconv(cd, &ip, &il, &op, &ol) == (size_t)-1) {  /* unassigned: the C1 control */
      /* Builds the two UTF-8 bytes of the code point equal to the byte: 0x98 becomes C2 98, that
         is U+0098, and so finds its way back to 0x98 on export. */
      out[0] = (char)(0xC0 | (b >> 6)), out[1] = (char)(0x80 | (b & 0x3F)), op = out + 2;
    }
    decodeTable[b][3] = (unsigned char)(op - out);
    /* At most three bytes are copied, so the length already stored in [3] survives. */
    memcpy(decodeTable[b], out, (size_t)(op - out));
    const unsigned char *u = decodeTable[b];
    /* Takes the code point back out of the UTF-8 bytes. For №, E2 84 96 gives 0x2000 + 0x100 +
       0x16 = 0x2116. */
    if (decodeTable[b][3] == 1) cp = u[0];
    else if (decodeTable[b][3] == 2) cp = ((u[0] & 0x1Fu) << 6) | (u[1] & 0x3Fu);
    else cp = ((u[0] & 0x0Fu) << 12) | ((u[1] & 0x3Fu) << 6) | (u[2] & 0x3Fu);
    if (cp < 0x2200) encodeTable[cp] = (int16_t)b;
  }
  iconv_close(cd);
}

/* Returns the UTF-8 length; out holds 3 bytes per input byte. */
static size_t toUtf8(const unsigned char *in, size_t n, char *out)
{
  char *o = out;
  for (size_t i = 0; i < n; ++i) {
    const unsigned char *d = decodeTable[in[i]];
    /* Copying a fixed four bytes is quicker than a variable length. The pointer moves on by the
       real length, so the next character overwrites the surplus, and out needs a spare byte after
       the last one. */
    memcpy(o, d, 4);
    o += d[3];
  }
  return (size_t)(o - out);
}

/* Windows-1251 bytes of UTF-8 text, '?' for what it cannot hold; carriage returns dropped when asked. */
static size_t toCp1251(const unsigned char *in, size_t n, unsigned char *out, size_t max, int dropCR)
{
  size_t o = 0;
  for (size_t i = 0; i < n && o < max;) {
    unsigned cp = in[i];
    /* The lead byte tells the length of the sequence. A byte that cannot start one is taken alone,
       so the loop always moves forward. */
    size_t len = cp < 0x80 ? 1 : (cp >> 5) == 6 ? 2 : (cp >> 4) == 14 ? 3 : (cp >> 3) == 30 ? 4 : 1;
    /* A sequence cut off by the end of the text is taken as single bytes, which keeps the reads
       below inside the input. */
    if (i + len > n) len = 1;
    if (len == 2) cp = ((cp & 0x1Fu) << 6) | (in[i + 1] & 0x3Fu);
    else if (len == 3) cp = ((cp & 0x0Fu) << 12) | ((in[i + 1] & 0x3Fu) << 6) | (in[i + 2] & 0x3Fu);
    else if (len == 4) cp = 0x110000;
    i += len;
    /* Skipped before anything is stored, so a dropped carriage return takes none of the room that
       max allows. */
    if (dropCR && cp == '\r') continue;
    out[o++] = cp < 0x2200 && encodeTable[cp] >= 0 ? (unsigned char)encodeTable[cp] : '?';
  }
  return o;
}

/* ---- dates: days since 1899-12-30 ---- */

static int isLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }
/* m has to be 1 to 12, since it indexes the array; encodeDate tests the month before it calls
   this. */
static int monthDays(int y, int m)
{
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && isLeap(y) ? 29 : days[m - 1];
}
/* Counts days from 1 January of year 1, which is day 0. The divisions add the leap days of the
   full years before y; the loop adds the months before m. */
static long long civilDays(int y, int m, int d)
{
  long long yy = y - 1, days = yy * 365 + yy / 4 - yy / 100 + yy / 400;
  for (int i = 1; i < m; ++i) days += monthDays(y, i);
  return days + d - 1;
}
/* The day number of 1899-12-30, which is 693593. Set in main before any date is converted. */
static long long epoch;

/* f holds second, minute, hour, day, month and year in that order; the seventh value is not read.
   Returns 0 for a date or time that does not exist and then leaves out untouched. */
static int encodeDate(const int f[7], double *out)
{
  const int second = f[0], minute = f[1], hour = f[2], day = f[3], month = f[4], year = f[5];
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > monthDays(year, month)) return 0;
  if (hour >= 24 || minute >= 60 || second >= 60) return 0;
  const double date = (double)(civilDays(year, month, day) - epoch);
  /* The time is a fraction of a day, and before the origin it is subtracted from the negative day:
     1899-12-29 06:00 is -1 - 0.25 = -1.25. decodeDate relies on this when it splits the whole part
     from the fraction. */
  const double time = ((hour * 60.0 + minute) * 60.0 + second) * 1000.0 / 86400000.0;
  *out = date < 0 ? date - time : date + time;
  return 1;
}

static void decodeDate(double v, int f[7])
{
  memset(f, 0, 7 * sizeof *f);
  /* Written as a negation so that NaN is caught too. Such values leave all seven fields zero, and
     the limit keeps the cast below within range. */
  if (!(fabs(v) < 1e15)) return;
  const long long n = (long long)trunc(v) + epoch;
  /* A day before year 1 keeps zeros for day, month and year, but its time is still taken apart. */
  if (n >= 0) {
    /* Counts from 1 March, so that the leap day comes last in its year, in eras of 400 years or
       146097 days. For the value 0, z is 693899, era 4, yoe 299, doy 304 and mp 9, which gives 30
       December 1899. */
    const long long z = n + 306, era = z / 146097, doe = z - era * 146097;
    const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100), mp = (5 * doy + 2) / 153;
    f[3] = (int)(doy - (153 * mp + 2) / 5 + 1);
    f[4] = (int)(mp < 10 ? mp + 3 : mp - 9);
    /* January and February belong to the year that began the March before, hence the added 1. */
    f[5] = (int)(yoe + era * 400 + (f[4] <= 2 ? 1 : 0));
  }
  long long ms = llround(fabs(v - trunc(v)) * 86400000.0);
  /* Rounding can reach a full 24 hours; the time then stays at 23:59:59, because the day has
     already been settled. */
  if (ms >= 86400000) ms = 86400000 - 1;
  f[2] = (int)(ms / 3600000), ms %= 3600000;
  f[1] = (int)(ms / 60000), ms %= 60000;
  f[0] = (int)(ms / 1000);
}

/* ---- big-endian values ---- */

static uint32_t be32(const unsigned char *p)
{
  /* The casts come before the shifts because a byte of 0x80 or more, shifted by 24 as an int,
     would run into the sign bit. */
  return ((uint32_t)p[0] << 24) | ((uint32_t)p[1] << 16) | ((uint32_t)p[2] << 8) | p[3];
}
static unsigned be16(const unsigned char *p) { return (unsigned)((p[0] << 8) | p[1]); }
static void put32(unsigned char **c, uint32_t v)
{
  (*c)[0] = (unsigned char)(v >> 24), (*c)[1] = (unsigned char)(v >> 16), (*c)[2] = (unsigned char)(v >> 8);
  (*c)[3] = (unsigned char)v, *c += 4;
}
static void put16(unsigned char **c, unsigned v)
{
  (*c)[0] = (unsigned char)(v >> 8), (*c)[1] = (unsigned char)v, *c += 2;
}

/* ---- the store ---- */

static void openStore(const char *store)
{
  char path[4096];
  /* For a store file the format uses just the first argument, and C ignores the one left over. */
  snprintf(path, sizeof path, ds ? "%s/%s" : "%s", store, tables[0].dsFile);
  /* As the converter opens it: no memory statistics, no mutex (one thread). */
  sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
  /* There is no create flag, so a wrong path is an error instead of a new, empty store. */
  if (sqlite3_open_v2(path, &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, NULL) != SQLITE_OK) die("cannot open", path);
  /* A store locked by another process makes the run fail at once instead of waiting, which would
     spoil the timing. */
  exec("PRAGMA busy_timeout = 0");
  /* Set before the ATTACH statements below, since without a schema name it also holds for
     databases attached later. */
  exec("PRAGMA locking_mode = EXCLUSIVE");
  exec("PRAGMA foreign_keys = OFF");
  if (ds) {
    for (int i = 1; i < 8; ++i) {
      char sql[4200];
      snprintf(sql, sizeof sql, "ATTACH DATABASE '%s/%s' AS [%s]", store, tables[i].dsFile, tables[i].dsName);
      exec(sql);
    }
  }
}

/* The page cache while one table loads, as the converter's import sets it: room for about its
 * pages, at most two fifths of the files, the other schemas a quarter of their usual share. */
static void setCache(const struct table *loading, long long bytes)
{
  const long long usual = 2000 * 1024;
  const int schemas = ds ? 8 : 1;
  /* Inside a transaction the changed pages are written out first, so that a cache about to shrink
     can give them up. Before BEGIN there is nothing to flush. */
  if (!sqlite3_get_autocommit(db) && sqlite3_db_cacheflush(db) != SQLITE_OK) die("cacheflush", sqlite3_errmsg(db));
  for (int i = 0; i < schemas; ++i) {
    /* A single schema always takes the large size. In a data folder it goes to the table being
       loaded, and with loading null no schema gets it. */
    const int big = schemas == 1 || loading == &tables[i];
    /* With eight schemas the share is 2048000 / 8 = 256000 bytes, and 64000 while a table loads. */
    const long long share = usual / schemas / (loading ? 4 : 1);
    const long long size = big ? (bytes > usual ? bytes : usual) : share;
    char sql[200];
    /* A negative cache_size is taken in KiB, a positive one would be a number of pages. */
    snprintf(sql, sizeof sql, "PRAGMA [%s].cache_size = -%lld", schemaOf(&tables[i]), size / 1024);
    exec(sql);
  }
}

/* ---- import ---- */

struct placed {
  int64_t key;
  /* index is the record's place in the file, which sorting would otherwise lose; error messages
     name it, and it settles equal keys. */
  uint32_t index, offset, length;
};

/* Compares instead of subtracting, which could overflow. Records with equal keys stay in file
   order, as qsort alone does not promise. */
static int byKey(const void *a, const void *b)
{
  const struct placed *x = a, *y = b;
  if (x->key != y->key) return x->key < y->key ? -1 : 1;
  return x->index < y->index ? -1 : x->index > y->index;
}

static unsigned char *readWhole(const char *path, size_t *size)
{
  /* O_NONBLOCK keeps open from hanging on a pipe, which the test for a regular file then turns
     away. */
  const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  struct stat st;
  if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) die("cannot open", path);
  unsigned char *bytes = malloc(st.st_size > 0 ? (size_t)st.st_size : 1);
  if (!bytes) die("out of memory for", path);
  size_t got = 0;
  while (got < (size_t)st.st_size) {
    const ssize_t n = pread(fd, bytes + got, (size_t)st.st_size - got, (off_t)got);
    if (n < 0 && errno == EINTR) continue;
    /* A result of 0 means that the file ended before the size fstat gave, and this counts as a
       failure. The caller frees the buffer. */
    if (n <= 0) die("cannot read", path);
    got += (size_t)n;
  }
  close(fd);
  *size = got;
  return bytes;
}

static long long fileSize(const char *folder, const struct table *t)
{
  char path[4096];
  struct stat st;
  snprintf(path, sizeof path, "%s/%s", folder, t->file);
  /* A missing file counts as 0 here, since the size just guides the page cache; readWhole reports
     it when the table's turn comes. */
  return stat(path, &st) == 0 ? (long long)st.st_size : 0;
}

static void refuse(const struct table *t, uint32_t index, const char *why)
{
  char where[200];
  snprintf(where, sizeof where, "%s, record %u", t->file, index);
  die(where, why);
}

/* As the store holds reals: a NaN (its single's bits widened, as the converter does) and minus
 * zero, which SQLite would turn into NULL and zero, as their eight big-endian bytes. */
static void bindReal(sqlite3_stmt *st, int at, double v, uint32_t singleBits)
{
  if (isnan(v)) {
    /* Widened by hand because a plain conversion may change a NaN's bits. The 23 fraction bits
       move up by 52 - 23 = 29, so the single 7F800001 becomes 7FF0000020000000. */
    const uint64_t wide = ((uint64_t)(singleBits >> 31) << 63) | ((uint64_t)0x7FF << 52) |
                          ((uint64_t)(singleBits & 0x7FFFFFu) << 29);
    memcpy(&v, &wide, sizeof v);
  }
  if (isnan(v) || (v == 0 && signbit(v))) {
    uint64_t bits;
    unsigned char bytes[8];
    memcpy(&bits, &v, sizeof bits);
    for (int i = 7; i >= 0; --i, bits >>= 8) bytes[i] = (unsigned char)bits;
    /* SQLite has to copy the bytes, as the array is gone when this block ends. */
    sqlite3_bind_blob(st, at, bytes, 8, SQLITE_TRANSIENT);
  } else {
    sqlite3_bind_double(st, at, v);
  }
}

/* ---- the stock history ---- */

struct quantity {
  int64_t store, product, qty;
};

/* A growing array of quantities. It has to start zeroed, because keep passes rows to realloc. */
struct stock {
  struct quantity *rows;
  size_t n, capacity;
};

/* before is filled from the store ahead of the deletion, after record by record in importTable. */
static struct stock before, after;  /* after: the stock records as they are decoded */

static void keep(struct stock *s, int64_t store, int64_t product, int64_t qty)
{
  if (s->n == s->capacity) {
    s->capacity = s->capacity ? 2 * s->capacity : 1024;
    s->rows = realloc(s->rows, s->capacity * sizeof *s->rows);
    if (!s->rows) die("out of memory for the stock", NULL);
  }
  s->rows[s->n++] = (struct quantity){store, product, qty};
}

static int byPair(const void *a, const void *b)
{
  const struct quantity *x = a, *y = b;
  if (x->store != y->store) return x->store < y->store ? -1 : 1;
  return x->product < y->product ? -1 : x->product > y->product;
}

/* Sorted by store and product, one row a pair with the quantities summed. */
static void sumUp(struct stock *s)
{
  /* An empty list has to stop here: the last line would otherwise give it a row. */
  if (s->n == 0) return;
  qsort(s->rows, s->n, sizeof *s->rows, byPair);
  size_t k = 0;
  /* k is the last finished row. (1,7,3), (1,7,2), (2,7,5) become (1,7,5), (2,7,5), in place. */
  for (size_t i = 1; i < s->n; ++i) {
    if (byPair(&s->rows[k], &s->rows[i]) == 0) s->rows[k].qty += s->rows[i].qty;
    else s->rows[++k] = s->rows[i];
  }
  s->n = k + 1;
}

/* Has to run before the tables are emptied. SQLite returns NULL columns as 0, and the result is
   sorted and summed, ready for the merge in recordStock. */
static void readStock(struct stock *s)
{
  char sql[200];
  sqlite3_stmt *st;
  snprintf(sql, sizeof sql, "SELECT [STORE_ID], [PRODUCT_ID], [QTY] FROM [%s]", nameOf(&tables[3]));
  if (sqlite3_prepare_v2(db, sql, -1, &st, NULL) != SQLITE_OK) die(sql, sqlite3_errmsg(db));
  while (sqlite3_step(st) == SQLITE_ROW)
    keep(s, sqlite3_column_int64(st, 0), sqlite3_column_int64(st, 1), sqlite3_column_int64(st, 2));
  sqlite3_finalize(st);
  sumUp(s);
}

/* The local time in the form of the store's dates, so that it can be compared with the dates of
   positions. */
static double localNow(void)
{
  const time_t now = time(NULL);
  struct tm t;
  localtime_r(&now, &t);
  const double date = (double)(civilDays(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday) - epoch);
  return date + ((t.tm_hour * 60.0 + t.tm_min) * 60.0 + t.tm_sec) / 86400.0;
}

struct sold {
  int64_t store, product, qty;
};

/* Runs when all tables are loaded: it needs the complete after list and reads the sales from the
   newly imported positions. Being inside the import's transaction, the entry appears together with
   the rows it describes. */
static void recordStock(const char *folder)
{
  exec("CREATE TABLE IF NOT EXISTS main.StockImports (ID INTEGER PRIMARY KEY, MADE REAL NOT NULL,"
       " KIND TEXT NOT NULL, SOURCE TEXT NOT NULL)");
  exec("CREATE TABLE IF NOT EXISTS main.StockMoves (IMPORT_ID INTEGER NOT NULL, STORE_ID INTEGER NOT NULL,"
       " PRODUCT_ID INTEGER NOT NULL, QTY_BEFORE INTEGER NOT NULL, QTY_AFTER INTEGER NOT NULL, SOLD INTEGER,"
       " PRIMARY KEY (IMPORT_ID, STORE_ID, PRODUCT_ID)) WITHOUT ROWID");
  sumUp(&after);
  const double made = localNow();
  sqlite3_stmt *st;
  char sql[600];

  /* The sales since the previous entry, by store and product, in that order. */
  int previous = 0;
  struct stock sold = {0};
  if (sqlite3_prepare_v2(db, "SELECT MADE FROM main.StockImports ORDER BY ID DESC LIMIT 1", -1, &st, NULL) != SQLITE_OK)
    die("StockImports", sqlite3_errmsg(db));
  double since = 0;
  if (sqlite3_step(st) == SQLITE_ROW) previous = 1, since = sqlite3_column_double(st, 0);
  sqlite3_finalize(st);
  if (previous) {
    /* The interval leaves out its start and includes its end, so that consecutive entries count no
       sale twice. NULLs become 0 as in readStock, and the order is that of byPair, which the merge
       below depends on. */
    snprintf(sql, sizeof sql, "SELECT COALESCE([STORE_ID], 0) AS s, COALESCE([PRODUCT_ID], 0) AS p, SUM(COALESCE([QTY], 0))"
             " FROM [%s] WHERE [DATE] > ? AND [DATE] <= ? GROUP BY s, p ORDER BY s, p", nameOf(&tables[5]));
    if (sqlite3_prepare_v2(db, sql, -1, &st, NULL) != SQLITE_OK) die(sql, sqlite3_errmsg(db));
    sqlite3_bind_double(st, 1, since);
    sqlite3_bind_double(st, 2, made);
    while (sqlite3_step(st) == SQLITE_ROW)
      keep(&sold, sqlite3_column_int64(st, 0), sqlite3_column_int64(st, 1), sqlite3_column_int64(st, 2));
    sqlite3_finalize(st);
  }

  if (sqlite3_prepare_v2(db, "INSERT INTO main.StockImports (MADE, KIND, SOURCE) VALUES (?, 'import', ?)", -1, &st, NULL) != SQLITE_OK)
    die("StockImports", sqlite3_errmsg(db));
  sqlite3_bind_double(st, 1, made);
  sqlite3_bind_text(st, 2, folder, -1, SQLITE_STATIC);
  if (sqlite3_step(st) != SQLITE_DONE) die("StockImports", sqlite3_errmsg(db));
  sqlite3_finalize(st);
  /* Taken right after the INSERT; every move below carries it as its IMPORT_ID. */
  const int64_t id = sqlite3_last_insert_rowid(db);

  /* The moves go 64 rows a statement, the one and the other prepared once: a step costs more than
   * the row it stores. */
  enum { kAtOnce = 64 };
  sqlite3_stmt *many = NULL, *one = NULL;
  /* Runs for exactly two values, 1 and 64, preparing one statement for each. */
  for (int rows = 1; rows <= kAtOnce; rows += kAtOnce - 1) {
    int k = snprintf(sql, sizeof sql, "INSERT INTO main.StockMoves (IMPORT_ID, STORE_ID, PRODUCT_ID, QTY_BEFORE, QTY_AFTER, SOLD) VALUES ");
    /* A group of six placeholders with its separator takes 20 characters, so 24 for each of the 64
       leaves room. */
    char *text = malloc(sizeof sql + 24 * kAtOnce);
    memcpy(text, sql, (size_t)k + 1);
    for (int r = 0; r < rows; ++r) k += sprintf(text + k, "%s(?, ?, ?, ?, ?, ?)", r ? ", " : "");
    if (sqlite3_prepare_v2(db, text, -1, rows == 1 ? &one : &many, NULL) != SQLITE_OK) die("StockMoves", sqlite3_errmsg(db));
    free(text);
  }
  int64_t pending[kAtOnce][6];
  int held = 0;
  size_t b = 0, a = 0, s = 0;
  /* Walks before and after side by side, both sorted by store and product. With (1,7,5), (2,7,5)
     before and (1,7,3), (3,7,4) after, it writes 5 to 3, 5 to 0 and 0 to 4. */
  for (;;) {
    const int done = b == before.n && a == after.n;
    /* Stored rows go out when 64 are waiting or when both lists are used up. A full batch uses the
       long statement, a smaller rest goes row by row. */
    if (held == kAtOnce || (done && held > 0)) {
      sqlite3_stmt *into = held == kAtOnce ? many : one;
      for (int r = 0; r < held; ++r) {
        for (int c = 0; c < 6; ++c) {
          /* Parameters are numbered from 1, so row 2, column 3 of the long statement is 6 * 2 + 3
             + 1 = 16; the short one uses 1 to 6. Without an earlier entry there is no period to
             count sales over, and SOLD stays NULL instead of 0. */
          if (c == 5 && !previous) sqlite3_bind_null(into, 6 * (into == many ? r : 0) + c + 1);
          else sqlite3_bind_int64(into, 6 * (into == many ? r : 0) + c + 1, pending[r][c]);
        }
        if (into == one && (sqlite3_step(one) != SQLITE_DONE || sqlite3_reset(one) != SQLITE_OK)) die("StockMoves", sqlite3_errmsg(db));
      }
      if (into == many && (sqlite3_step(many) != SQLITE_DONE || sqlite3_reset(many) != SQLITE_OK)) die("StockMoves", sqlite3_errmsg(db));
      held = 0;
    }
    if (done) break;
    /* Negative when the pair is just in before, positive when just in after, 0 when in both. A
       list that has run out leaves the other to be finished. */
    const int order = b == before.n ? 1 : a == after.n ? -1 : byPair(&before.rows[b], &after.rows[a]);
    const struct quantity *q = order < 0 ? &before.rows[b] : &after.rows[a];
    /* A pair missing on one side counts as quantity 0 there, so a product that appears or
       disappears is recorded too. */
    const int64_t from = order > 0 ? 0 : before.rows[b].qty, to = order < 0 ? 0 : after.rows[a].qty;
    b += order <= 0, a += order >= 0;
    if (from == to) continue;
    /* The sales are a third sorted list. s only moves forward, passing over pairs whose quantity
       did not change, and a pair without sales gets 0. */
    int64_t soldHere = 0;
    if (previous) {
      while (s < sold.n && byPair(&sold.rows[s], q) < 0) ++s;
      if (s < sold.n && byPair(&sold.rows[s], q) == 0) soldHere = sold.rows[s].qty;
    }
    const int64_t row[6] = {id, q->store, q->product, from, to, soldHere};
    memcpy(pending[held++], row, sizeof row);
  }
  sqlite3_finalize(many);
  sqlite3_finalize(one);
  free(sold.rows);
  /* Keeps the latest 1000 entries: entry 1001 removes entry 1 with its moves. */
  if (id > 1000) {
    snprintf(sql, sizeof sql, "DELETE FROM main.StockMoves WHERE IMPORT_ID <= %lld", (long long)(id - 1000));
    exec(sql);
    snprintf(sql, sizeof sql, "DELETE FROM main.StockImports WHERE ID <= %lld", (long long)(id - 1000));
    exec(sql);
  }
}

/* Checks the whole entry list before it inserts anything, then decodes the records into one
   prepared INSERT. A fault in any record ends the program, and with it the whole import. */
static void importTable(const struct table *t, const char *folder)
{
  char path[4096], sql[1000];
  snprintf(path, sizeof path, "%s/%s", folder, t->file);
  size_t size;
  unsigned char *file = readWhole(path, &size);
  if (size < 78) die("shorter than its header", path);
  const unsigned n = be16(file + 76);
  /* Bit 0 of the attributes marks a resource file. Its entries take 10 bytes with the offset at
     byte 6, those of a record file 8 with the offset first. */
  const int resource = (be16(file + 32) & 1) != 0;
  const size_t listEnd = 78 + (size_t)(resource ? 10 : 8) * n;
  if (listEnd > size) die("entry list past the end", path);
  struct placed *order = malloc((n ? n : 1) * sizeof *order);
  if (!order) die("out of memory for", path);
  for (unsigned i = 0; i < n; ++i) {
    const uint32_t offset = be32(file + 78 + (size_t)i * (resource ? 10 : 8) + (resource ? 6 : 0));
    /* Offsets may not lie inside the list, past the end or before the previous one. The lengths
       computed next depend on this, as they are unsigned differences. */
    if (offset < listEnd || offset > size || (i > 0 && offset < order[i - 1].offset)) die("bad entry offset", path);
    order[i].offset = offset;
    order[i].index = i;
  }
  for (unsigned i = 0; i < n; ++i) {
    /* A record reaches to the start of the next one, the last to the end of the file. */
    order[i].length = (i + 1 < n ? order[i + 1].offset : (uint32_t)size) - order[i].offset;
    const unsigned char *r = file + order[i].offset;
    /* The ID is signed, so negative ones sort first. A record too short to hold an ID gets the
       lowest key and is refused when its fields are read. */
    order[i].key = !t->keyed ? i : order[i].length < 4 ? INT64_MIN : (int32_t)be32(r);
  }
  if (!resource && t->keyed) qsort(order, n, sizeof *order, byKey);

  sqlite3_stmt *insert;
  /* For the categories of a store file this builds INSERT INTO [ZN_Categories] ([ID], [NAME])
     VALUES (?, ?). */
  int k = snprintf(sql, sizeof sql, "INSERT INTO [%s] (", nameOf(t));
  for (int c = 0; c < t->ncolumns; ++c) k += snprintf(sql + k, sizeof sql - (size_t)k, "%s[%s]", c ? ", " : "", t->columns[c].name);
  k += snprintf(sql + k, sizeof sql - (size_t)k, ") VALUES (");
  for (int c = 0; c < t->ncolumns; ++c) k += snprintf(sql + k, sizeof sql - (size_t)k, "%s?", c ? ", " : "");
  snprintf(sql + k, sizeof sql - (size_t)k, ")");
  if (sqlite3_prepare_v2(db, sql, -1, &insert, NULL) != SQLITE_OK) die(sql, sqlite3_errmsg(db));
  char *text = malloc(3 * 65536 + 4);
  /* A resource file has its header and list checked but adds no rows. */
  for (unsigned j = 0; j < (resource ? 0 : n); ++j) {
    const struct placed *p = &order[j];
    const unsigned char *c = file + p->offset, *end = c + p->length;
    for (int col = 0; col < t->ncolumns; ++col) {
      const int at = col + 1;
      switch (t->columns[col].kind) {
      case INTEGER:
        /* Each field's length is tested before it is read, so a short record cannot draw on the
           bytes of the next. Bytes after the last field are ignored. */
        if (end - c < 4) refuse(t, p->index, "record is shorter than its layout");
        sqlite3_bind_int64(insert, at, (int32_t)be32(c));
        c += 4;
        break;
      case REAL: {
        if (end - c < 4) refuse(t, p->index, "record is shorter than its layout");
        const uint32_t bits = be32(c);
        float f;
        memcpy(&f, &bits, sizeof f);
        bindReal(insert, at, (double)f, bits);
        c += 4;
        break;
      }
      case BYTE:
        if (end - c < 1) refuse(t, p->index, "record is shorter than its layout");
        sqlite3_bind_int64(insert, at, *c != 0);
        c += 1;
        break;
      case DATE: {
        if (end - c < 14) refuse(t, p->index, "record is shorter than its layout");
        int f[7];
        for (int i = 0; i < 7; ++i) f[i] = (int)be16(c + 2 * i);
        double v;
        if (!encodeDate(f, &v)) refuse(t, p->index, "Invalid argument to date encode");
        /* A real date is never NaN, so there are no single's bits to pass. */
        bindReal(insert, at, v, 0);
        c += 14;
        break;
      }
      case TEXT:
      case MEMO: {
        /* The search stops at the record's end, so a missing zero byte is found here and not in
           the next record. */
        const unsigned char *zero = c < end ? memchr(c, 0, (size_t)(end - c)) : NULL;
        if (!zero) refuse(t, p->index, "string without its terminating zero byte");
        size_t len = (size_t)(zero - c);
        /* The cut is made while a character is still one byte, so it cannot split one: 50 Cyrillic
           letters are kept, although they take 100 bytes in UTF-8. */
        if (t->columns[col].kind == TEXT && len > (size_t)textWidth) len = (size_t)textWidth;
        if (len > 65536) text = realloc(text, 3 * len + 4);
        sqlite3_bind_text(insert, at, text, (int)toUtf8(c, len, text), SQLITE_TRANSIENT);
        c = zero + 1;
        break;
      }
      }
    }
    if (sqlite3_step(insert) != SQLITE_DONE) refuse(t, p->index, sqlite3_errmsg(db));
    /* The fields start with store, product and quantity, and the loop above has already made sure
       that their 12 bytes are there. */
    if (t == &tables[3]) {
      const unsigned char *r = file + p->offset;
      keep(&after, (int32_t)be32(r), (int32_t)be32(r + 4), (int32_t)be32(r + 8));
    }
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  free(text);
  free(order);
  free(file);
}

/* The store's indexes, dropped for the load and built again after it, as the converter does. */
struct index {
  const struct table *table;
  const char *column;
};
/* The index name is the table name followed by the column, as in ZN_CategoriesNAME. */
static const struct index indexes[] = {{&tables[1], "NAME"}, {&tables[5], "REQUEST_ID"}};

/* The store notes each change of a table in a log beside it, by triggers; an import takes the logs
   away first, so that its rows are not noted, and makes them anew, empty, at its end. */
static const char *const logTriggers[] = {"Ins", "Upd", "Del"};

static const char *sqlType(enum kind k)
{
  return k == INTEGER || k == BYTE ? "INTEGER" : k == REAL || k == DATE ? "REAL" : "TEXT";
}

static void dropLogs(void)
{
  char sql[400];
  for (int i = 0; i < 8; ++i) {
    const struct table *t = &tables[i];
    for (int k = 0; k < 3; ++k) {
      /* The triggers go before the log. They belong to the data table, so dropping the log alone
         would leave them behind, writing to a table that is gone. */
      snprintf(sql, sizeof sql, "DROP TRIGGER IF EXISTS [%s].[%s_Exchanged%s]", schemaOf(t), nameOf(t), logTriggers[k]);
      exec(sql);
    }
    snprintf(sql, sizeof sql, "DROP TABLE IF EXISTS [%s].[%s_Exchanged]", schemaOf(t), nameOf(t));
    exec(sql);
  }
}

static void makeLogs(void)
{
  char sql[4000], cols[1000], old[1000];
  for (int i = 0; i < 8; ++i) {
    const struct table *t = &tables[i];
    const char *s = schemaOf(t), *n = nameOf(t);
    /* RID is the rowid of the changed row. EXISTED is 1 for a row that was there before, with its
       old values in the remaining columns, and 0 for a new one. */
    int k = snprintf(sql, sizeof sql, "CREATE TABLE IF NOT EXISTS [%s].[%s_Exchanged] ([RID] INTEGER PRIMARY KEY, [EXISTED] INTEGER", s, n);
    int c1 = 0, c2 = 0;
    for (int c = 0; c < t->ncolumns; ++c) {
      k += snprintf(sql + k, sizeof sql - (size_t)k, ", [%s] %s", t->columns[c].name, sqlType(t->columns[c].kind));
      /* cols and old are built in step, so that each OLD value lands in the column of the same
         name. */
      c1 += snprintf(cols + c1, sizeof cols - (size_t)c1, ", [%s]", t->columns[c].name);
      c2 += snprintf(old + c2, sizeof old - (size_t)c2, ", OLD.[%s]", t->columns[c].name);
    }
    snprintf(sql + k, sizeof sql - (size_t)k, ")");
    exec(sql);
    snprintf(sql, sizeof sql, "DELETE FROM [%s].[%s_Exchanged]", s, n);
    exec(sql);
    /* OR IGNORE lets the first note on a rowid stand: a row inserted and then changed still counts
       as new. */
    snprintf(sql, sizeof sql, "CREATE TRIGGER IF NOT EXISTS [%s].[%s_ExchangedIns] AFTER INSERT ON [%s] BEGIN "
             "INSERT OR IGNORE INTO [%s_Exchanged] ([RID], [EXISTED]) VALUES (NEW.rowid, 0); END", s, n, n, n);
    exec(sql);
    /* The first insert keeps the values from before the first change. The second has an effect
       when the update changed the rowid, and notes the new one as a new row. */
    snprintf(sql, sizeof sql, "CREATE TRIGGER IF NOT EXISTS [%s].[%s_ExchangedUpd] AFTER UPDATE ON [%s] BEGIN "
             "INSERT OR IGNORE INTO [%s_Exchanged] ([RID], [EXISTED]%s) VALUES (OLD.rowid, 1%s);"
             "INSERT OR IGNORE INTO [%s_Exchanged] ([RID], [EXISTED]) VALUES (NEW.rowid, 0); END", s, n, n, n, cols, old, n);
    exec(sql);
    snprintf(sql, sizeof sql, "CREATE TRIGGER IF NOT EXISTS [%s].[%s_ExchangedDel] AFTER DELETE ON [%s] BEGIN "
             "INSERT OR IGNORE INTO [%s_Exchanged] ([RID], [EXISTED]%s) VALUES (OLD.rowid, 1%s); END", s, n, n, n, cols, old);
    exec(sql);
  }
}

/* The order is binding: the old stock is read before the deletion, the logs go before any row
   changes, and they return when nothing more is written to the tables. */
static void importAll(const char *folder)
{
  long long total = 0;
  for (int i = 0; i < 8; ++i) total += fileSize(folder, &tables[i]);
  char sql[400];
  exec("BEGIN");
  readStock(&before);
  dropLogs();
  for (int i = 0; i < 8; ++i) {
    /* With the triggers gone, SQLite can clear a table as a whole instead of row by row. */
    snprintf(sql, sizeof sql, "DELETE FROM [%s]", nameOf(&tables[i]));
    exec(sql);
  }
  for (size_t i = 0; i < sizeof indexes / sizeof *indexes; ++i) {
    const struct table *t = indexes[i].table;
    snprintf(sql, sizeof sql, "DROP INDEX IF EXISTS [%s].[%s%s]", schemaOf(t), nameOf(t), indexes[i].column);
    exec(sql);
  }
  for (int i = 0; i < 8; ++i) {
    /* Allows 1.6 times the file's size: 1000000 bytes ask for 1600000, which setCache then raises
       to its minimum of 2048000. */
    long long bytes = fileSize(folder, &tables[i]) * 8 / 5;
    if (bytes > total * 2 / 5) bytes = total * 2 / 5;
    setCache(&tables[i], bytes);
    importTable(&tables[i], folder);
  }
  /* Back to the usual sizes for building the indexes and for the history. */
  setCache(NULL, 0);
  for (size_t i = 0; i < sizeof indexes / sizeof *indexes; ++i) {
    const struct table *t = indexes[i].table;
    snprintf(sql, sizeof sql, "CREATE INDEX [%s].[%s%s] ON [%s] ([%s])", schemaOf(t), nameOf(t), indexes[i].column,
             nameOf(t), indexes[i].column);
    exec(sql);
  }
  recordStock(folder);
  makeLogs();
  exec("COMMIT");
}

/* ---- export ---- */

static void syncFolder(const char *folder)
{
  const int fd = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  /* Makes the rename itself last through a power cut. EINVAL is let through, as some file systems
     cannot sync a folder. */
  if (fd < 0 || (fsync(fd) != 0 && errno != EINVAL)) die("cannot sync", folder);
  close(fd);
}

static void exportTable(const struct table *t, const char *folder)
{
  char sql[1000], path[4096], temp[4200];
  int k = snprintf(sql, sizeof sql, "SELECT ");
  for (int c = 0; c < t->ncolumns; ++c) k += snprintf(sql + k, sizeof sql - (size_t)k, "%s[%s]", c ? ", " : "", t->columns[c].name);
  snprintf(sql + k, sizeof sql - (size_t)k, " FROM [%s]", nameOf(t));
  sqlite3_stmt *st;
  if (sqlite3_prepare_v2(db, sql, -1, &st, NULL) != SQLITE_OK) die(sql, sqlite3_errmsg(db));

  /* The count in the header has 16 bits, which sets the limit of 65535 records. */
  size_t capacity = 1 << 20, used = 0, nrecords = 0, maxRecords = 65535;
  unsigned char *data = malloc(capacity);
  uint32_t *sizes = malloc(maxRecords * sizeof *sizes);
  while (sqlite3_step(st) == SQLITE_ROW) {
    if (nrecords == maxRecords) die("more records than a file holds", t->file);
    /* Leaves more room than the longest record needs, so the fields below are written without
       further tests. The buffer may move, which is why c is computed afterwards. */
    if (capacity - used < 32768) data = realloc(data, capacity *= 2);
    unsigned char *c = data + used;
    for (int col = 0; col < t->ncolumns; ++col) {
      const int type = sqlite3_column_type(st, col);
      switch (t->columns[col].kind) {
      case INTEGER: {
        const sqlite3_int64 v = sqlite3_column_int64(st, col);
        /* NULL is accepted and written as 0. Anything else that is not an integer of 32 bits ends
           the export, rather than being cut down silently. */
        if ((type != SQLITE_INTEGER && type != SQLITE_NULL) || v < INT32_MIN || v > INT32_MAX)
          die("a value that does not fit", t->file);
        put32(&c, (uint32_t)(int32_t)v);
        break;
      }
      case BYTE:
        if (type != SQLITE_INTEGER && type != SQLITE_NULL) die("a value that does not fit", t->file);
        *c++ = sqlite3_column_int64(st, col) != 0;
        break;
      case REAL: {
        if (type == SQLITE_TEXT || type == SQLITE_BLOB) die("a value that does not fit", t->file);
        const float f = (float)sqlite3_column_double(st, col);
        uint32_t bits;
        memcpy(&bits, &f, sizeof bits);
        put32(&c, bits);
        break;
      }
      case DATE: {
        if (type == SQLITE_TEXT || type == SQLITE_BLOB) die("a value that does not fit", t->file);
        int f[7];
        decodeDate(sqlite3_column_double(st, col), f);
        /* The seventh word is always 0, since decodeDate clears it and never sets it. */
        for (int i = 0; i < 7; ++i) put16(&c, (unsigned)f[i]);
        break;
      }
      case TEXT:
      case MEMO: {
        /* The text is fetched before its byte count, so that the count is that of the UTF-8 form.
           A NULL is written as an empty string. */
        const unsigned char *s = sqlite3_column_text(st, col);
        const int memo = t->columns[col].kind == MEMO;
        /* The limits leave out the closing zero byte, so a text field takes at most 256 bytes and
           a memo 4096. */
        c += toCp1251(s ? s : (const unsigned char *)"", (size_t)sqlite3_column_bytes(st, col), c,
                      memo ? 4095 : 255, memo);
        *c++ = 0;
        break;
      }
      }
    }
    sizes[nrecords++] = (uint32_t)(c - (data + used));
    used = (size_t)(c - data);
  }
  sqlite3_finalize(st);

  /* Header, eight bytes an entry and two zero bytes before the first record: with 3 records the
     data starts at 104. calloc leaves zero in every field that is skipped below. */
  const size_t headSize = 78 + 8 * nrecords + 2;
  unsigned char *head = calloc(1, headSize), *c = head;
  /* The name goes without its .pdb ending, and the rest of the 32 bytes stays zero. */
  memcpy(c, t->file, strlen(t->file) - 4);
  c += 32;
  put16(&c, 0), put16(&c, 0);
  const uint32_t date = (uint32_t)((int64_t)time(NULL) + 2082844886);
  put32(&c, date), put32(&c, date);
  c += 16;
  memcpy(c, "DATA", 4), memcpy(c + 4, "Zndk", 4), c += 8;
  c += 8;
  /* By now c stands at byte 76, where importTable reads the count. */
  put16(&c, (unsigned)nrecords);
  uint32_t offset = (uint32_t)headSize;
  /* Each entry is the record's offset followed by its number, and the offset grows by the sizes
     noted while the records were built. */
  for (size_t i = 0; i < nrecords; ++i) put32(&c, offset), put32(&c, (uint32_t)i), offset += sizes[i];

  snprintf(path, sizeof path, "%s/%s", folder, t->file);
  /* In the same folder as the target, because rename cannot cross file systems. */
  snprintf(temp, sizeof temp, "%s/.%s.floor", folder, t->file);
  const int fd = open(temp, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) die("cannot create", temp);
  const unsigned char *parts[2] = {head, data};
  const size_t lengths[2] = {headSize, used};
  for (int p = 0; p < 2; ++p)
    for (size_t done = 0; done < lengths[p];) {
      /* write may take just a part, so the loop continues from what has been written. */
      const ssize_t n = write(fd, parts[p] + done, lengths[p] - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) die("cannot write", temp);
      done += (size_t)n;
    }
  /* The data has to be on disk before the rename; otherwise a crash could leave the final name on
     an incomplete file. */
  if (fdatasync(fd) != 0 || close(fd) != 0) die("cannot sync", temp);
  if (rename(temp, path) != 0) die("cannot rename", temp);
  syncFolder(folder);
  free(head);
  free(sizes);
  free(data);
}

/* Each file is finished before the next begins, so after a failure the earlier ones are already
   replaced and the later ones untouched. */
static void exportAll(const char *folder)
{
  for (int i = 0; i < 8; ++i) exportTable(&tables[i], folder);
}

int main(int argc, char **argv)
{
  if (argc != 5 || (strcmp(argv[1], "import") != 0 && strcmp(argv[1], "export") != 0) ||
      (strcmp(argv[2], "kd") != 0 && strcmp(argv[2], "ds") != 0)) {
    fprintf(stderr, "usage: floor import|export kd|ds STORE FOLDER\n");
    /* Wrong arguments give 2, apart from the 1 that die returns. */
    return 2;
  }
  /* ds comes first because the table names, the schemas and openStore all depend on it. */
  ds = strcmp(argv[2], "ds") == 0;
  textWidth = ds ? 255 : 50;
  epoch = civilDays(1899, 12, 30);
  buildTables();
  openStore(argv[3]);
  setCache(NULL, 0);
  if (strcmp(argv[1], "import") == 0) importAll(argv[4]);
  else exportAll(argv[4]);
  /* SQLite refuses to close while a statement is still open, so one that was not finalized would
     show up here as an error. */
  if (sqlite3_close(db) != SQLITE_OK) die("cannot close", sqlite3_errmsg(db));
  return 0;
}
