#include "media_provider_code.h"

#include "media_provider/media_provider_probe.h"

namespace zarn::indexer::tool {

// One reader for the indexer and the operator application's core entry,
// so a song carries the same code whichever of them added it.
MediaProviderCode read_provider_code(const std::filesystem::path& path) {
    core::MediaProviderOutcome outcome = core::readMediaProviderCode(path.native());
    switch (outcome.kind) {
        case core::MediaProviderOutcome::Kind::Code: return {MediaProviderCode::Code, std::move(outcome.code)};
        case core::MediaProviderOutcome::Kind::Invalid: return {MediaProviderCode::Unusable, {}};
        case core::MediaProviderOutcome::Kind::None: break;
    }
    return {};
}

}  // namespace zarn::indexer::tool
