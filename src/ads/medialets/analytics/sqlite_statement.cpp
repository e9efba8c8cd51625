/*
 * Wraps one prepared SQLite statement: preparing it, binding values as parameters, stepping it and
 * reading its columns. Every accessor returns an empty or zero result when preparing failed.
 * Results of preparing and stepping pass through noteResult, which records only damage into the
 * caller's SQLiteDamage, so the connection's owner can check it between statements.
 */
#include "src/ads/medialets/analytics/sqlite_statement.h"

#include <sqlite3.h>

#include <climits>
#include <utility>

namespace medialets {

bool isDamageResult(int result) {
    // The low byte is the primary code, so extended codes count too: SQLITE_CORRUPT_VTAB (267)
    // masks to SQLITE_CORRUPT (11).
    int primary = result & 0xff;
    return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT;
}

bool isLockResult(int result) {
    int primary = result & 0xff;
    return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

SQLiteStatement::SQLiteStatement(sqlite3* db, std::string_view sql, SQLiteDamage* damage) : damage_(damage) {
    // A null connection, or SQL longer than an int can measure, leaves statement_ null: isValid()
    // is false and nothing is recorded as damage.
    if (!db || sql.size() > std::size_t(INT_MAX)) return;
    int result = sqlite3_prepare_v2(db, sql.data(), int(sql.size()), &statement_, nullptr);
    if (result != SQLITE_OK) {
        noteResult(db, result);
        sqlite3_finalize(statement_);
        // Cleared so that isValid() and every accessor treat a failed prepare as no statement.
        statement_ = nullptr;
    }
}

void SQLiteStatement::noteResult(sqlite3* db, int result) {
    // Only the first damage is kept, so `reason` stays its message; lock and I/O results are never
    // recorded.
    if (!damage_ || damage_->found || !isDamageResult(result)) return;
    damage_->found = true;
    damage_->reason = sqlite3_errmsg(db);
}

SQLiteStatement::~SQLiteStatement() { sqlite3_finalize(statement_); }

SQLiteStatement::SQLiteStatement(SQLiteStatement&& other) noexcept
    : statement_(std::exchange(other.statement_, nullptr)), damage_(std::exchange(other.damage_, nullptr)) {}

SQLiteStatement& SQLiteStatement::operator=(SQLiteStatement&& other) noexcept {
    if (this != &other) {
        // The held statement is finalised before the other's is taken, or it would leak; the self
        // check keeps it from finalising the statement it is about to keep.
        sqlite3_finalize(statement_);
        statement_ = std::exchange(other.statement_, nullptr);
        damage_ = std::exchange(other.damage_, nullptr);
    }
    return *this;
}

bool SQLiteStatement::bind(int index, const SQLiteValue& value) {
    if (!statement_) return false;
    struct Binder {
        sqlite3_stmt* s;
        int i;
        int operator()(std::monostate) const { return sqlite3_bind_null(s, i); }
        int operator()(std::int64_t v) const { return sqlite3_bind_int64(s, i, v); }
        int operator()(double v) const { return sqlite3_bind_double(s, i, v); }
        int operator()(const std::string& v) const {
            // SQLITE_TRANSIENT makes SQLite copy the bytes, so the value need not outlive the
            // binding.
            return sqlite3_bind_text64(s, i, v.data(), v.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
        }
        int operator()(const platform::Data& v) const {
            return sqlite3_bind_blob64(s, i, v.data(), v.size(), SQLITE_TRANSIENT);
        }
    };
    return std::visit(Binder{statement_, index}, value.storage()) == SQLITE_OK;
}

bool SQLiteStatement::bindAll(const std::vector<SQLiteValue>& values) {
    // The count must match exactly: three values for a statement with two "?" fail before anything
    // is bound.
    if (!statement_ || int(values.size()) != sqlite3_bind_parameter_count(statement_)) return false;
    for (std::size_t i = 0; i < values.size(); ++i)
        if (!bind(int(i) + 1, values[i])) return false;
    return true;
}

SQLiteStatement::Step SQLiteStatement::step() {
    if (!statement_) return Step::Error;
    int result = sqlite3_step(statement_);
    switch (result) {
        case SQLITE_ROW: return Step::Row;
        case SQLITE_DONE: return Step::Done;
        // Any other result, SQLITE_BUSY among them, is Error; only damage results reach the
        // SQLiteDamage.
        default: noteResult(sqlite3_db_handle(statement_), result); return Step::Error;
    }
}

bool SQLiteStatement::reset() { return statement_ && sqlite3_reset(statement_) == SQLITE_OK; }

int SQLiteStatement::columnCount() const { return statement_ ? sqlite3_column_count(statement_) : 0; }

std::string SQLiteStatement::columnName(int column) const {
    const char* name = statement_ ? sqlite3_column_name(statement_, column) : nullptr;
    return name ? name : "";
}

bool SQLiteStatement::isNull(int column) const {
    // With no statement every column reads as NULL, so textColumn and dataColumn give nullopt.
    return !statement_ || sqlite3_column_type(statement_, column) == SQLITE_NULL;
}

std::int64_t SQLiteStatement::int64Column(int column) const {
    return statement_ ? sqlite3_column_int64(statement_, column) : 0;
}

double SQLiteStatement::doubleColumn(int column) const {
    return statement_ ? sqlite3_column_double(statement_, column) : 0.0;
}

std::optional<std::string> SQLiteStatement::textColumn(int column) const {
    if (isNull(column)) return std::nullopt;
    const unsigned char* text = sqlite3_column_text(statement_, column);
    if (!text) return std::nullopt;
    return std::string(reinterpret_cast<const char*>(text), std::size_t(sqlite3_column_bytes(statement_, column)));
}

std::optional<platform::Data> SQLiteStatement::dataColumn(int column) const {
    if (isNull(column)) return std::nullopt;
    const auto* bytes = static_cast<const std::uint8_t*>(sqlite3_column_blob(statement_, column));
    std::size_t size = std::size_t(sqlite3_column_bytes(statement_, column));
    // A zero-length blob comes back as a null pointer; it is read as empty data, not as NULL.
    if (!bytes) return platform::Data();
    return platform::Data(bytes, bytes + size);
}

std::string sqlPlaceholders(std::size_t count) {
    std::string marks;
    // A count of 3 gives "?, ?, ?"; a count of 0 gives an empty string.
    for (std::size_t i = 0; i < count; ++i) marks += i ? ", ?" : "?";
    return marks;
}

}  // namespace medialets
