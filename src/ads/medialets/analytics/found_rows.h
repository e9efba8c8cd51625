// FoundRows: rows a salvage found in a damaged copy, kept in memory in one compact form that
// tells rows apart (the bytes of their values) and is copied as it stands. Filled and read by the
// salvage that owns it, on one thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3_stmt;

namespace medialets {

// A value as SQLite gives it: its type (SQLITE_INTEGER, ...) and its integer, real or bytes.
struct FoundValue {
    int type = 0;
    std::int64_t integer = 0;
    double real = 0;
    std::string_view bytes;
};

// Rows found in a copy, each as its key and then its columns' values, in reading order. Each
// value is kept as its type (one byte) and then its 8-byte integer or real, or its size (8 bytes)
// and bytes; the rows lie in blocks of a megabyte or more, none split between two, so that the
// buffer grows without moving (or touching again) what it holds.
class FoundRows {
public:
    // Appends a statement's value in this form.
    static void append(std::string& to, sqlite3_stmt* row, int column);
    // The value at `at` of `encoded`; `at` moves past it.
    static FoundValue decode(std::string_view encoded, std::size_t& at);

    class Cursor {
    public:
        explicit Cursor(const FoundRows& rows) : rows_(rows) {}
        bool next();
        // 0 the key, then the columns.
        const FoundValue& operator[](std::size_t value) const { return values_[value]; }
        // The columns' values in the buffer's form, as they tell rows apart and are copied.
        std::string_view columns() const { return columns_; }

    private:
        const FoundRows& rows_;
        std::size_t row_ = 0;
        std::vector<FoundValue> values_;
        std::string_view columns_;
    };

    explicit FoundRows(std::size_t width = 0) : width_(width) {}
    Cursor cursor() const { return Cursor(*this); }
    std::size_t size() const { return starts_.size(); }
    bool empty() const { return starts_.empty(); }
    // The encoded form of NULL, for a value a row lacks.
    static std::string_view null();
    // Takes a row of encoded values (each as `append` writes it): its key, then its columns'.
    void add(std::string_view key, const std::vector<std::string_view>& columns);

private:
    struct Start {
        std::size_t block, at;
    };
    std::size_t width_;  // values per row, the key included
    std::vector<std::string> blocks_;
    std::vector<Start> starts_;
    std::string row_;  // the row being added
};

}  // namespace medialets
