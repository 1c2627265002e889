#pragma once

#include <span>

namespace kestrova {

// The compiled-in brand data behind BrandCatalog, in registration order. Texts are UTF-8.
namespace BrandTable {

struct Brand {
    const char* key;
    const char* displayName;  // as the brand writes itself
};

// A name a brand is known by besides its display name and its key.
struct FurtherName {
    const char* key;
    const char* name;
};

std::span<const Brand> brands();
// Grouped by brand in the order of brands(); each brand's names in registration order.
std::span<const FurtherName> furtherNames();

}  // namespace BrandTable

}  // namespace kestrova
