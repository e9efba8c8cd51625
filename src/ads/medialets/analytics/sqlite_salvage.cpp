#include "src/ads/medialets/analytics/sqlite_salvage.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <limits>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "src/ads/medialets/analytics/found_rows.h"
#include "src/ads/medialets/analytics/mm_sqlite3_db.h"
#include "src/ads/medialets/analytics/recovered_copy.h"
#include "src/ads/medialets/analytics/sqlite_statement.h"

namespace medialets {

namespace {

std::string quoted(const std::string& name) { return MMSQLite3DB::quotedIdentifier(name); }

std::string nameList(const std::vector<std::string>& columns) {
    std::string names;
    for (const std::string& column : columns) names += (names.empty() ? "" : ", ") + quoted(column);
    return names;
}

std::int64_t saturatingAdd(std::int64_t value, std::int64_t step) {
    return value > std::numeric_limits<std::int64_t>::max() - step ? std::numeric_limits<std::int64_t>::max()
                                                                    : value + step;
}

// Whether the table's key counts up past every key it gave (the schema says AUTOINCREMENT).
bool countsUp(sqlite3* db, const std::string& table) {
    SQLiteStatement schema(db, "SELECT sql FROM sqlite_master WHERE type = 'table' AND name = ?;");
    if (!schema.bind(1, table) || schema.step() != SQLiteStatement::Step::Row) return false;
    std::string sql = schema.textColumn(0).value_or("");
    std::transform(sql.begin(), sql.end(), sql.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    return sql.find("AUTOINCREMENT") != std::string::npos;
}

// The position in `columns` of the table's key when it is its rowid (the one INTEGER PRIMARY
// KEY column, as `to` declares it), or nothing.
std::optional<std::size_t> keyColumnOf(sqlite3* to, const std::string& table, const std::vector<std::string>& columns) {
    SQLiteStatement info(to, "SELECT name, upper(type) FROM pragma_table_info(?) WHERE pk > 0;");
    if (!info.bind(1, table) || info.step() != SQLiteStatement::Step::Row) return std::nullopt;
    const std::string name = info.textColumn(0).value_or(""), type = info.textColumn(1).value_or("");
    if (type != "INTEGER" || info.step() != SQLiteStatement::Step::Done) return std::nullopt;
    const auto found = std::find(columns.begin(), columns.end(), name);
    return found == columns.end() ? std::nullopt : std::optional<std::size_t>(std::size_t(found - columns.begin()));
}

std::optional<std::size_t> positionOf(const std::vector<std::string>& columns, const std::string& column) {
    const auto found = std::find(columns.begin(), columns.end(), column);
    return found == columns.end() ? std::nullopt : std::optional<std::size_t>(std::size_t(found - columns.begin()));
}

// The identifiers `to`'s table holds already, each with the keys of the rows that hold it: one
// another row holds is taken for a row of the copy.
class IdentifiersHeld {
public:
    IdentifiersHeld(sqlite3* to, const std::string& table, const std::string& namingColumn) {
        if (namingColumn.empty()) return;
        SQLiteStatement held(to, "SELECT " + quoted(namingColumn) + ", rowid FROM " + quoted(table) + " WHERE typeof(" +
                                     quoted(namingColumn) + ") = 'integer';");
        while (held.step() == SQLiteStatement::Step::Row) keys_.emplace(held.int64Column(0), held.int64Column(1));
    }
    bool takenFrom(std::int64_t name, std::int64_t key) const {
        auto [from, to] = keys_.equal_range(name);
        for (auto it = from; it != to; ++it)
            if (it->second != key) return true;
        return false;
    }

private:
    std::unordered_multimap<std::int64_t, std::int64_t> keys_;
};

// Tells the rows of one table apart, over one reading of a copy, by what they hold: the same
// row read twice (rowid and values alike) is one; a later row of a key already read with other
// values gets a fresh key, and a row whose naming value is taken (by a row read before, or by
// another row the new file holds) gets a fresh value: past where fresh values start by its own
// place in the reading, so that each try of the same bytes gives it the same one whatever the
// new file holds by then, and no two rows ever get the same.
// A found row holds its key in value 0 and the copied columns from 1.
class RowIdentities {
public:
    // Where a row goes: nothing when it was read before; otherwise its fresh key or naming
    // value, when it needs one.
    struct Placement {
        bool readBefore = false;
        std::optional<std::int64_t> key, name;
    };

    // `key`, `naming`: the positions (among the copied columns) of the key that is to stay
    // one row's, and of the naming column; `fresh` where their fresh values start; `held` the
    // naming values the new file holds (none while the copy is only scanned).
    RowIdentities(std::optional<std::size_t> key, std::optional<std::size_t> naming, const FreshValues& fresh,
                  const IdentifiersHeld* held = nullptr)
        : key_(key), naming_(naming), fresh_(fresh), held_(held) {}

    Placement place(const FoundRows::Cursor& row) {
        Placement placement;
        const std::int64_t rowid = row[0].integer;
        // The row's values, each with its type, as one hash (no value is converted, so the row
        // is copied as it reads).
        const std::uint64_t print = std::hash<std::string_view>{}(row.columns());
        bool keyTaken = false;
        if (auto [first, added] = firstPrint_.emplace(rowid, print); !added) {
            if (first->second == print) return {true, {}, {}};
            auto [from, to] = laterPrints_.equal_range(rowid);
            for (auto it = from; it != to; ++it)
                if (it->second == print) return {true, {}, {}};
            laterPrints_.emplace(rowid, print);
            keyTaken = true;
        }
        ++rows;
        largestKey = largestKey ? std::max(*largestKey, rowid) : rowid;
        if (keyTaken && key_) placement.key = saturatingAdd(fresh_.keysAfter, std::int64_t(++newKeys));
        if (naming_ && row[*naming_ + 1].type == SQLITE_INTEGER) {
            const std::int64_t name = row[*naming_ + 1].integer;
            largestName = largestName ? std::max(*largestName, name) : name;
            const bool readBefore = !names_.insert(name).second;
            if (readBefore || (held_ && held_->takenFrom(name, placement.key.value_or(rowid)))) {
                placement.name = saturatingAdd(fresh_.namesAfter, std::int64_t(rows));
                ++newNames;
            }
        }
        return placement;
    }

    // Over the rows placed: how many, the largest rowid and naming value read, and how many
    // fresh ones were given.
    std::size_t rows = 0;
    std::optional<std::int64_t> largestKey, largestName;
    std::size_t newKeys = 0, newNames = 0;

private:
    std::optional<std::size_t> key_, naming_;
    FreshValues fresh_;
    const IdentifiersHeld* held_;
    std::unordered_map<std::int64_t, std::uint64_t> firstPrint_;
    std::unordered_multimap<std::int64_t, std::uint64_t> laterPrints_;
    std::unordered_set<std::int64_t> names_;
};

// Batches of this many rows (the seam's number) or bytes of values, whichever comes first:
// few enough commits for a large file, small enough that the values held in memory stay modest.
constexpr std::size_t kBatchBytes = std::size_t(1) << 20;

// The rows read from the copy's table, written into the new one a batch at a time.
class BatchedCopy {
public:
    // `key`, `naming`: the positions of the columns a row's fresh key or naming value replaces.
    BatchedCopy(sqlite3* to, std::string table, std::size_t columns, std::optional<std::size_t> key,
                std::optional<std::size_t> naming, SalvageOutcome& outcome)
        : to_(to), table_(std::move(table)), columns_(columns), key_(key), naming_(naming), outcome_(outcome) {}
    ~BatchedCopy() { drop(); }
    BatchedCopy(const BatchedCopy&) = delete;
    BatchedCopy& operator=(const BatchedCopy&) = delete;

    bool prepare(const std::string& insertSQL) {
        write_ = SQLiteStatement(to_, insertSQL);
        return write_.isValid();
    }

    // Takes the row's columns, with its fresh key or value if any.
    void add(const FoundRows::Cursor& row, const RowIdentities::Placement& placement) {
        if (stopped_) {
            ++outcome_.notKept;
            return;
        }
        rows_.push_back(Row{values_.size(), placement.key, placement.name});
        values_.append(row.columns());
        if (rows_.size() >= std::max<std::size_t>(1, salvageSeam().batchRows) || values_.size() >= kBatchBytes) flush();
    }

    void flush() {
        std::size_t start = 0, chunk = rows_.size();
        while (start < rows_.size()) {
            chunk = std::min(chunk, rows_.size() - start);
            if (writeChunk(start, chunk)) {
                start += chunk;
            } else if (chunk > 1) {
                chunk = (chunk + 1) / 2;
            } else {
                stopped_ = true;
                outcome_.notKept += rows_.size() - start;
                break;
            }
        }
        drop();
    }

private:
    // A row's values lie in `values_` from `at` on, as FoundRows keeps them.
    struct Row {
        std::size_t at;
        std::optional<std::int64_t> key, name;
    };

    // Binds the value at `at` of `values_` to parameter `parameter`; `at` moves past it.
    void bindValue(int parameter, std::size_t& at, bool skip) {
        const FoundValue value = FoundRows::decode(values_, at);
        if (skip) return;
        sqlite3_stmt* write = write_.handle();
        if (value.type == SQLITE_INTEGER) {
            sqlite3_bind_int64(write, parameter, value.integer);
        } else if (value.type == SQLITE_FLOAT) {
            sqlite3_bind_double(write, parameter, value.real);
        } else if (value.type == SQLITE_TEXT) {
            sqlite3_bind_text64(write, parameter, value.bytes.data(), value.bytes.size(), SQLITE_STATIC, SQLITE_UTF8);
        } else if (value.type == SQLITE_BLOB) {
            sqlite3_bind_blob64(write, parameter, value.bytes.data(), value.bytes.size(), SQLITE_STATIC);
        } else {
            sqlite3_bind_null(write, parameter);
        }
    }

    bool writeChunk(std::size_t start, std::size_t count) {
        if (sqlite3_exec(to_, "BEGIN IMMEDIATE;", nullptr, nullptr, nullptr) != SQLITE_OK) return failed();
        SalvageOutcome written;
        for (std::size_t r = start; r < start + count; ++r) {
            const Row& row = rows_[r];
            write_.reset();
            std::size_t at = row.at;
            for (std::size_t i = 0; i < columns_; ++i) {
                const std::optional<std::int64_t>& fresh = i == key_ ? row.key : i == naming_ ? row.name : std::nullopt;
                if (fresh) sqlite3_bind_int64(write_.handle(), int(i) + 1, *fresh);
                bindValue(int(i) + 1, at, fresh.has_value());
            }
            // A row whose key the table holds already, or that it refuses, is left out (the
            // statement alone is undone); anything else fails the batch.
            const int result = sqlite3_step(write_.handle());
            if (result == SQLITE_DONE) {
                ++written.kept;
                written.newKeys += row.key.has_value();
                written.newNames += row.name.has_value();
                continue;
            }
            const int code = sqlite3_extended_errcode(to_);
            if (code == SQLITE_CONSTRAINT_PRIMARYKEY || code == SQLITE_CONSTRAINT_ROWID || code == SQLITE_CONSTRAINT_UNIQUE) {
                ++written.inAlready;
            } else if ((code & 0xff) == SQLITE_CONSTRAINT) {
                ++written.refused;
                if (written.refusal.empty()) written.refusal = sqlite3_errmsg(to_);
            } else {
                return failed();
            }
        }
        write_.reset();
        salvagePoint("before commit");
        if (sqlite3_exec(to_, "COMMIT;", nullptr, nullptr, nullptr) != SQLITE_OK) return failed();
        outcome_.kept += written.kept;
        if (written.kept > 0) outcome_.keptByTable[table_] += written.kept;
        outcome_.newKeys += written.newKeys;
        outcome_.newNames += written.newNames;
        outcome_.inAlready += written.inAlready;
        outcome_.refused += written.refused;
        if (outcome_.refusal.empty()) outcome_.refusal = written.refusal;
        salvagePoint("batch written");
        return true;
    }

    bool failed() {
        outcome_.failure = sqlite3_errmsg(to_);
        write_.reset();
        if (!sqlite3_get_autocommit(to_)) sqlite3_exec(to_, "ROLLBACK;", nullptr, nullptr, nullptr);
        return false;
    }

    void drop() {
        rows_.clear();
        values_.clear();
    }

    sqlite3* to_;
    std::string table_;
    std::size_t columns_;
    std::optional<std::size_t> key_, naming_;
    SalvageOutcome& outcome_;
    SQLiteStatement write_;
    std::vector<Row> rows_;
    std::string values_;
    bool stopped_ = false;
};

// How the rows of `table` are told apart: its key that is to stay one row's (when the table's
// key counts up, so that fresh keys can be reserved past the largest read) and its naming column.
struct TableIdentity {
    std::optional<std::size_t> key, naming;
};

TableIdentity identityOf(sqlite3* to, const std::string& table, const std::vector<std::string>& common,
                         const std::string& namingColumn) {
    TableIdentity identity;
    if (countsUp(to, table)) identity.key = keyColumnOf(to, table, common);
    if (!namingColumn.empty()) identity.naming = positionOf(common, namingColumn);
    return identity;
}

void copyTable(const RecoveredCopy& from, sqlite3* to, const std::string& table, const SalvageScan* scan,
               SalvageOutcome& outcome) {
    std::vector<std::string> columns;
    const FoundRows& rows = from.rowsOf(table, columns);
    if (rows.empty()) return;
    // Without the scan's fresh values, a row that needs one is left out as in already.
    FreshValues fresh;
    TableIdentity identity;
    if (scan) {
        if (auto found = scan->fresh.find(table); found != scan->fresh.end()) fresh = found->second;
        identity = identityOf(to, table, columns, fresh.namingColumn);
    }
    std::string marks;
    for (std::size_t i = 0; i < columns.size(); ++i) marks += i ? ", ?" : "?";
    BatchedCopy copy(to, table, columns.size(), identity.key, identity.naming, outcome);
    if (!copy.prepare("INSERT INTO " + quoted(table) + " (" + nameList(columns) + ") VALUES (" + marks + ");")) {
        // Counted as rows not kept, so the copy waits for another try.
        outcome.failure = sqlite3_errmsg(to);
        ++outcome.notKept;
        return;
    }
    const IdentifiersHeld held(to, table, identity.naming ? fresh.namingColumn : std::string());
    RowIdentities identities(identity.key, identity.naming, fresh, &held);
    for (FoundRows::Cursor row = rows.cursor(); row.next();) {
        const RowIdentities::Placement placement = identities.place(row);
        if (!placement.readBefore) copy.add(row, placement);
    }
    copy.flush();
}

}  // namespace

std::int64_t SalvageScan::largest(const std::string& table, const std::string& column) const {
    auto inTable = largestInteger.find(table);
    if (inTable == largestInteger.end()) return 0;
    auto found = inTable->second.find(column);
    return found == inTable->second.end() ? 0 : found->second;
}

SalvageScan scanCopy(sqlite3* to, const std::string& copyPath, const NamingColumns& naming,
                     const FreshFloors& floors) {
    SalvageScan scan;
    scan.rows = std::make_shared<const RecoveredCopy>(copyPath, to);
    const RecoveredCopy& copy = *scan.rows;
    scan.opened = copy.opened();
    scan.failure = copy.failure();
    scan.interruption = copy.interruption();
    if (!scan.opened || !scan.interruption.empty()) return scan;
    for (const std::string& table : tablesIn(to)) {
        std::vector<std::string> common;
        const FoundRows& rows = copy.rowsOf(table, common);
        if (rows.empty()) continue;
        const auto named = naming.find(table);
        const std::string namingColumn = named == naming.end() ? std::string() : named->second;
        const TableIdentity identity = identityOf(to, table, common, namingColumn);
        RowIdentities identities(identity.key, identity.naming, FreshValues{});
        auto& columns = scan.largestInteger[table];
        for (FoundRows::Cursor row = rows.cursor(); row.next();) {
            if (identities.place(row).readBefore) continue;
            for (std::size_t i = 0; i < common.size(); ++i) {
                if (row[i + 1].type != SQLITE_INTEGER) continue;
                const std::int64_t value = row[i + 1].integer;
                auto [largest, first] = columns.emplace(common[i], value);
                if (!first) largest->second = std::max(largest->second, value);
            }
        }
        if (!identities.largestKey) continue;
        // The fresh keys and values the copy will give come after the largest read, and are
        // reserved with them (a naming value for each row read: see RowIdentities).
        FreshValues fresh{*identities.largestKey, namingColumn, identities.largestName.value_or(0)};
        if (const auto floor = floors.find(table); floor != floors.end()) {
            fresh.keysAfter = std::max(fresh.keysAfter, floor->second.keysAfter);
            fresh.namesAfter = std::max(fresh.namesAfter, floor->second.namesAfter);
        }
        scan.largestKey[table] = saturatingAdd(fresh.keysAfter, std::int64_t(identities.newKeys));
        if (identity.naming)
            columns[namingColumn] = saturatingAdd(fresh.namesAfter, std::int64_t(identities.rows));
        scan.fresh[table] = fresh;
    }
    return scan;
}

void raiseFloors(FreshFloors& floors, const SalvageScan& scan) {
    for (const auto& [table, fresh] : scan.fresh) {
        FreshValues& floor = floors[table];
        floor.namingColumn = fresh.namingColumn;
        floor.keysAfter = std::max(floor.keysAfter, scan.largestKey.at(table));
        if (!fresh.namingColumn.empty())
            floor.namesAfter = std::max(floor.namesAfter, scan.largest(table, fresh.namingColumn));
    }
}

bool reserveAutoincrementKeys(sqlite3* to, const SalvageScan& scan) {
    for (const auto& [table, key] : scan.largestKey) {
        if (!countsUp(to, table)) continue;
        // The table's counter row exists only once a row went in.
        SQLiteStatement raise(to, "UPDATE sqlite_sequence SET seq = max(seq, ?) WHERE name = ?;");
        if (!raise.bindAll({(long long)key, table}) || raise.step() != SQLiteStatement::Step::Done) return false;
        if (sqlite3_changes(to) > 0) continue;
        SQLiteStatement add(to, "INSERT INTO sqlite_sequence (name, seq) VALUES (?, ?);");
        if (!add.bindAll({table, (long long)key}) || add.step() != SQLiteStatement::Step::Done) return false;
    }
    return true;
}

SalvageOutcome copyRows(sqlite3* to, const std::string& copyPath, const SalvageScan* scan) {
    SalvageOutcome outcome;
    std::shared_ptr<const RecoveredCopy> read = scan ? scan->rows : nullptr;
    if (!read) read = std::make_shared<const RecoveredCopy>(copyPath, to);
    const RecoveredCopy& copy = *read;
    outcome.opened = copy.opened();
    outcome.failure = copy.failure();
    outcome.interruption = copy.interruption();
    if (!outcome.opened) return outcome;
    if (!outcome.interruption.empty()) {
        outcome.failure = outcome.interruption;
        return outcome;
    }
    for (const std::string& table : tablesIn(to)) copyTable(copy, to, table, scan, outcome);
    outcome.ofNoTable = copy.rowsOfNoTable();
    return outcome;
}

SalvageSeam& salvageSeam() {
    static SalvageSeam seam;
    return seam;
}

void salvagePoint(const char* point) {
    if (salvageSeam().at) salvageSeam().at(point);
}

}  // namespace medialets
