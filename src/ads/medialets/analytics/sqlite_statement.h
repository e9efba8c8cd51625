// SQLiteStatement and SQLiteValue: the one way the Medialets databases run SQL with values
// in it. Every value goes in as a bound parameter ("?"), never as text spliced into the
// statement, so whatever a value holds (quotes, semicolons, "(null)") it stays a value.
//
//   medialets::SQLiteStatement insert(db, "INSERT INTO \"t\" (\"a\", \"b\") VALUES (?, ?);");
//   if (!insert.isValid() || !insert.bindAll({adID, 3.5}) || insert.step() != medialets::SQLiteStatement::Step::Done)
//       ... sqlite3_errmsg(db) says why ...
//
// The statement is finalised when the object goes. Given a SQLiteDamage, a statement that
// finds the file damaged (when prepared or stepped) records it there. Used on the thread
// that owns the connection.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/foundation/data.h"

struct sqlite3;
struct sqlite3_stmt;

namespace medialets {

// Whether an SQLite result says the file is damaged or not a database at all.
bool isDamageResult(int result);

// "?, ?, ?" for `count` values: the parameter list of an INSERT of that many columns.
std::string sqlPlaceholders(std::size_t count);
// Whether an SQLite result is another connection's lock outlasting the wait for it.
bool isLockResult(int result);

// Where statements record that they found their database damaged; the connection's owner
// reads it between statements.
struct SQLiteDamage {
    bool found = false;
    // SQLite's message for the first damage found.
    std::string reason;
};

// A value bound to a parameter: NULL, an integer, a real, text or a blob.
class SQLiteValue {
public:
    SQLiteValue(std::nullptr_t = nullptr) {}
    SQLiteValue(int v) : v_(std::int64_t(v)) {}
    SQLiteValue(long v) : v_(std::int64_t(v)) {}
    SQLiteValue(long long v) : v_(std::int64_t(v)) {}
    SQLiteValue(unsigned v) : v_(std::int64_t(v)) {}
    SQLiteValue(unsigned long v) : v_(std::int64_t(v)) {}
    SQLiteValue(bool v) : v_(std::int64_t(v ? 1 : 0)) {}
    SQLiteValue(double v) : v_(v) {}
    SQLiteValue(const char* v) : v_(std::string(v ? v : "")) {}
    SQLiteValue(std::string v) : v_(std::move(v)) {}
    SQLiteValue(std::string_view v) : v_(std::string(v)) {}
    // NULL when absent.
    SQLiteValue(const std::optional<std::string>& v) {
        if (v) v_ = *v;
    }
    SQLiteValue(platform::Data v) : v_(std::move(v)) {}

    using Storage = std::variant<std::monostate, std::int64_t, double, std::string, platform::Data>;
    const Storage& storage() const { return v_; }

private:
    Storage v_;
};

class SQLiteStatement {
public:
    enum class Step { Row, Done, Error };

    SQLiteStatement() = default;
    // Prepares the first statement of `sql`; isValid() says whether that worked.
    SQLiteStatement(sqlite3* db, std::string_view sql, SQLiteDamage* damage = nullptr);
    ~SQLiteStatement();
    SQLiteStatement(SQLiteStatement&& other) noexcept;
    SQLiteStatement& operator=(SQLiteStatement&& other) noexcept;
    SQLiteStatement(const SQLiteStatement&) = delete;
    SQLiteStatement& operator=(const SQLiteStatement&) = delete;

    bool isValid() const { return statement_ != nullptr; }

    // Parameters count from 1.
    bool bind(int index, const SQLiteValue& value);
    // Binds the values to parameters 1, 2, ... in order; false when the count differs or one fails.
    bool bindAll(const std::vector<SQLiteValue>& values);

    Step step();
    // Back to before the first step, bindings kept.
    bool reset();

    int columnCount() const;
    std::string columnName(int column) const;
    bool isNull(int column) const;
    std::int64_t int64Column(int column) const;
    double doubleColumn(int column) const;
    // nullopt for SQL NULL.
    std::optional<std::string> textColumn(int column) const;
    std::optional<platform::Data> dataColumn(int column) const;

    sqlite3_stmt* handle() const { return statement_; }

private:
    void noteResult(sqlite3* db, int result);

    sqlite3_stmt* statement_ = nullptr;
    SQLiteDamage* damage_ = nullptr;
};

}  // namespace medialets
