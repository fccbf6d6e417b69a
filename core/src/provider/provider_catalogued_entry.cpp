/*
 * Looks for a provider from the built-in catalogue in a text: the entry lists the catalogue's
 * codes as views, hands them to zarn_lib_provider_resolve and passes its result on, while the
 * position of the remaining text is dropped.
 */
#include <array>

#include "provider/ruzazid_provider_catalog.h"
#include "zarn/byte_view.h"
#include "zarn/provider.h"

using namespace zarn::core;

extern "C" AdmissionResult zarn_lib_provider_resolve_catalogued(const char* text, uint64_t length, char* code,
                                                                uint64_t capacity, uint64_t* codeLength) noexcept {
    std::array<ZarnByteView, ruzazidProviderCatalog.size()> codes{};
    for (size_t i = 0; i < codes.size(); ++i)
        codes[i] = {ruzazidProviderCatalog[i].code.data(), ruzazidProviderCatalog[i].code.size()};
    uint64_t offset = 0, remainderLength = 0;
    return zarn_lib_provider_resolve(text, length, codes.data(), codes.size(), &offset, &remainderLength, code,
                                     capacity, codeLength);
}
