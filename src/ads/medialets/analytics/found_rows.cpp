/*
 * Packs rows found in a damaged copy into one byte form and reads them back. append writes each
 * SQLite value as a type byte followed by an 8-byte integer or real, or an 8-byte size and its
 * bytes; add joins a key and its column values into one row and places the row whole in a block;
 * Cursor walks the rows in the order they were added and decodes them with decode. Views returned
 * by decode and columns point into the blocks, so they last only as long as the FoundRows does.
 */
#include "src/ads/medialets/analytics/found_rows.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>

namespace medialets {

void FoundRows::append(std::string& to, sqlite3_stmt* row, int column) {
    // Read through the column's value: one look-up of the column, not one per question.
    sqlite3_value* value = column < 0 ? nullptr : sqlite3_column_value(row, column);
    const int type = value ? sqlite3_value_type(value) : SQLITE_NULL;
    to += char(type);
    if (type == SQLITE_INTEGER) {
        const std::int64_t integer = sqlite3_value_int64(value);
        to.append(reinterpret_cast<const char*>(&integer), sizeof integer);
    } else if (type == SQLITE_FLOAT) {
        const double real = sqlite3_value_double(value);
        to.append(reinterpret_cast<const char*>(&real), sizeof real);
    } else if (type != SQLITE_NULL) {
        // The blob or text is fetched before sqlite3_value_bytes, so the size counted is that of
        // the form just read.
        const void* data = type == SQLITE_BLOB ? sqlite3_value_blob(value) : sqlite3_value_text(value);
        const std::uint64_t size = data ? std::uint64_t(sqlite3_value_bytes(value)) : 0;
        to.append(reinterpret_cast<const char*>(&size), sizeof size);
        if (size > 0) to.append(static_cast<const char*>(data), size);
    }
}

FoundValue FoundRows::decode(std::string_view encoded, std::size_t& at) {
    FoundValue value;
    // A NULL is one byte; every other type has one 8-byte word after its type, for a text or blob
    // its size.
    value.type = encoded[at++];
    if (value.type == SQLITE_NULL) return value;
    std::uint64_t word = 0;
    std::memcpy(&word, encoded.data() + at, sizeof word);
    at += sizeof word;
    if (value.type == SQLITE_INTEGER) {
        value.integer = std::int64_t(word);
    } else if (value.type == SQLITE_FLOAT) {
        std::memcpy(&value.real, &word, sizeof value.real);
    } else {
        value.bytes = encoded.substr(at, std::size_t(word));
        at += std::size_t(word);
    }
    return value;
}

std::string_view FoundRows::null() {
    // Static, so the view stays valid after the call returns.
    static const char encoded = char(SQLITE_NULL);
    return {&encoded, 1};
}

void FoundRows::add(std::string_view key, const std::vector<std::string_view>& columns) {
    constexpr std::size_t kBlockBytes = std::size_t(1) << 20;
    // The row is built whole first, so its size is known before a block is chosen for it.
    row_.assign(key);
    for (const std::string_view value : columns) row_ += value;
    // A row goes to a new block when the last one lacks room: with 6 bytes left and a 40-byte row,
    // a new block reserving 1 MiB is made.
    if (blocks_.empty() || blocks_.back().capacity() - blocks_.back().size() < row_.size()) {
        blocks_.emplace_back();
        blocks_.back().reserve(std::max(kBlockBytes, row_.size()));
    }
    starts_.push_back({blocks_.size() - 1, blocks_.back().size()});
    blocks_.back() += row_;
}

bool FoundRows::Cursor::next() {
    if (row_ >= rows_.starts_.size()) return false;
    const Start start = rows_.starts_[row_++];
    const std::string_view encoded = rows_.blocks_[start.block];
    std::size_t at = start.at;
    values_.clear();
    values_.push_back(decode(encoded, at));
    // The key is value 0; the columns' span starts right after it and ends after the last of
    // width_ values.
    const std::size_t columnsAt = at;
    while (values_.size() < rows_.width_) values_.push_back(decode(encoded, at));
    columns_ = encoded.substr(columnsAt, at - columnsAt);
    return true;
}

}  // namespace medialets
