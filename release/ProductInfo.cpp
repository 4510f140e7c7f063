/*
 * Looks up the product's row by comparing name length first and then the bytes, so a mere prefix
 * does not match.
 */
#include "release/ProductInfo.h"

#include <cstring>

namespace tremwick::release
{
namespace
{
constexpr std::size_t lengthOf (const char* text)
{
    std::size_t n = 0;
    while (text[n] != 0)
        ++n;
    return n;
}

constexpr ProductInfo products[] = {
    { "Ostrel", lengthOf ("Ostrel"), "Build rhythmic phrases from up to two audio sources.", "ostrel" },
};
}

const ProductInfo& findProductInfo()
{
    const auto length = lengthOf (productName);
    for (const auto& product : products)
        if (product.nameLength == length && std::memcmp (product.name, productName, length) == 0)
            return product;

    // Static, so the returned reference stays valid after the call, like one into the table.
    static const ProductInfo fallback { productName, length, "", "" };
    return fallback;
}
}
