#include "media_provider_code.h"

#include <vector>

#include "lib/basic_fields_reader.h"
#include "providers/provider_codes.h"
#include "zarn/platform/regular_file.h"

namespace zarn::indexer::tool {

MediaProviderCode read_provider_code(const std::filesystem::path& path) {
    platform::Result<platform::RegularFile> file = platform::RegularFile::open(path, false);
    if (!file) return {};
    std::vector<uint8_t> tag(10);
    platform::Result<uint64_t> got = file->readFully(tag.data(), tag.size());
    if (!got || *got != 10 || tag[0] != 'I' || tag[1] != 'D' || tag[2] != '3') return {};
    uint64_t size = 0;
    for (int i = 6; i < 10; ++i) {
        if (tag[i] & 0x80) return {};
        size = size << 7 | tag[i];
    }
    // The synchsafe size stays under 256 MiB; a shorter file gives what it holds.
    tag.resize(10 + std::min<uint64_t>(size, file->size()));
    got = file->readFully(tag.data() + 10, tag.size() - 10);
    if (!got) return {};
    tag.resize(10 + *got);
    tagsmith::Outcome<tagsmith::lib::ParsedId3Tag> parsed = tagsmith::lib::readBasicFields(tag);
    if (!parsed || !tagsmith::providers::has_provider_field(parsed->frames)) return {};
    std::optional<std::string> code = tagsmith::providers::find_provider_value(parsed->frames);
    if (!code) return {MediaProviderCode::Unusable, {}};
    return {MediaProviderCode::Code, std::move(*code)};
}

}  // namespace zarn::indexer::tool
