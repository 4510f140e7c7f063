#pragma once

#include <cstddef>

namespace tremwick::release
{
// This product's identity as the about panel, the bug report and the support text name it.
inline constexpr const char* makerName = "TREMWICK";
inline constexpr const char* productName = "Ostrel";
inline constexpr const char* productVersion = "1.0.0";
inline constexpr const char* productArchitecture = "x86_64";

// One row per product of the maker.
struct ProductInfo
{
    const char* name;
    std::size_t nameLength;
    const char* description;
    const char* slug; // names the product's manual folder on the maker's site
};

// The row of this product; a row with this product's name and no description or slug when the
// table has none.
const ProductInfo& findProductInfo();
}
