// Core side of the remote request projection used by the request server.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zarn::core {

struct RemoteRequestFields {
    std::u16string_view singer{}, requestedBy{}, requester{}, tag{}, title{}, song{}, query{}, pathStem{}, artist{},
        path{};
};

struct ProjectedRemoteRequest {
    std::u16string singerLabel, requesterLabel, tag, titleLabel, artist, path, requestText, requester;
};

// Throws std::runtime_error when the library refuses or answers views
// outside its contract; the handle is released on every way out.
ProjectedRemoteRequest projectRemoteRequest(const RemoteRequestFields& fields, int32_t songId);

// The "libraryRevision" of a request when it came as a JSON number.
uint64_t unsignedFromDouble(double x) noexcept;

}  // namespace zarn::core
