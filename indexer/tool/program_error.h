// A failure that ends an indexer command. Plain messages print quoted on
// the "Error: " line; system failures (files, folders, the disconnected
// controller) print their kind before the message.
#pragma once

#include <cerrno>
#include <cstring>
#include <string>

#include "store/index_result.h"
#include "zarn/platform/error.h"

namespace zarn::indexer::tool {

struct ProgramError {
    std::string message;
    std::string kind;  // empty for a plain message

    static ProgramError plain(std::string text) { return {std::move(text), {}}; }
    static ProgramError system(int code, std::string text) { return {std::move(text), kindOf(code)}; }
    static ProgramError system(const platform::Error& error) { return system(error.code(), error.message()); }
    static ProgramError fromErrno(int code) { return system(code, std::strerror(code)); }

    static std::string kindOf(int code) {
        switch (code) {
            case ENOENT: return "NotFound";
            case EACCES: case EPERM: return "PermissionDenied";
            case EEXIST: return "AlreadyExists";
            case ENOTDIR: return "NotADirectory";
            case EISDIR: return "IsADirectory";
            case ENOSPC: return "StorageFull";
            case EPIPE: return "BrokenPipe";
            default: return "Other (os error " + std::to_string(code) + ")";
        }
    }

    // The text after "Error: ".
    std::string diagnostic() const {
        if (kind.empty()) return "\"" + message + "\"";
        return kind + ": " + message;
    }
};

template <class T>
using ProgramResult = platform::Result<T, ProgramError>;
using ProgramStatus = ProgramResult<platform::Done>;
inline ProgramStatus programDone() { return platform::Done{}; }

// The store's failures are plain messages.
inline ProgramError fromIndex(const IndexError& error) { return ProgramError::plain(error.message); }

}  // namespace zarn::indexer::tool
