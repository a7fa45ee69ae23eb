#pragma once

#include "ports/system/CountedWords.h"

namespace ov {

/// Counts in the words of the program's text catalogue, whose plural rules pick the form.
class CatalogueCountedWords final : public CountedWords {
public:
    std::string count(CountedNoun noun, std::int64_t count) const override;
};

} // namespace ov
