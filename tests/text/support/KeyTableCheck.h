#pragma once

// The check every wording table's key list goes through: its count, first and last key, no key
// twice, and English for each.

#include "text/TextCatalog.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <set>
#include <string_view>
#include <vector>

namespace ov::testing {

struct KeyTable {
    const char* name;
    std::vector<std::string_view> keys;
    std::size_t count;
    std::string_view first, last;
};

inline void expectEnglishFor(std::string_view key) {
    EXPECT_NE(TextCatalog::own().string(key), key) << "no English text for " << key;
}

inline void expectKeyTables(const std::vector<KeyTable>& tables) {
    for (const auto& table : tables) {
        ASSERT_EQ(table.keys.size(), table.count) << table.name;
        EXPECT_EQ(table.keys.front(), table.first) << table.name;
        EXPECT_EQ(table.keys.back(), table.last) << table.name;
        EXPECT_EQ(std::set<std::string_view>(table.keys.begin(), table.keys.end()).size(), table.count) << table.name;
        for (const auto key : table.keys) {
            expectEnglishFor(key);
        }
    }
}

} // namespace ov::testing
