/*
 * Joins a stored path to a base and normalizes the result as text alone, and cuts the stem or
 * extension out of a path. resolve_index_path refuses bytes that are not UTF-8, returns early when
 * nothing needs resolving, and otherwise rebuilds the path from a stack of components. Either way
 * the result passes check_field before it is handed out. The stem and extension functions share
 * one helper and return views into the caller's text.
 */
#include "store/index_path.h"

#include <vector>

#include "store/index_field.h"
#include "text/utf8.h"

namespace zarn::indexer {

namespace {

// Most stored paths need no work: no empty, "." or ".." component and no
// trailing separator.
bool alreadyNormal(std::string_view path) noexcept {
    // front() and back() need a non-empty path, which holds because an empty text has already been
    // answered by the caller.
    if (path.back() == '/' && path.size() > 1) return false;
    size_t at = path.front() == '/' ? 1 : 0;
    while (at <= path.size()) {
        size_t end = path.find('/', at);
        if (end == std::string_view::npos) end = path.size();
        const std::string_view part = path.substr(at, end - at);
        // For "/" alone the loop sees one empty component after the slash, so the root has to be
        // let through here.
        if (part.empty() || part == "." || part == "..") return path == "/";
        at = end + 1;
    }
    return true;
}

}  // namespace

// Only '/' separates: a backslash is an ordinary byte of a file name here.
IndexResult<std::string> resolve_index_path(std::string_view base, std::string_view text) {
    if (text.empty()) return std::string();
    std::string joined;
    if (text.front() == '/') {
        joined = text;
    } else {
        joined = base;
        if (!joined.empty() && joined.back() != '/') joined += '/';
        joined += text;
    }
    if (!core::isValidUtf8(joined)) return IndexError{"index path is not UTF-8"};
    if (alreadyNormal(joined)) {
        IndexStatus checked = check_field(joined);
        if (!checked) return std::move(checked).takeError();
        return joined;
    }

    const bool rooted = joined.front() == '/';
    std::vector<std::string_view> parts;
    bool lastRemovedOne = false;
    std::string_view lastSegment;
    size_t at = 0;
    while (at <= joined.size()) {
        size_t end = joined.find('/', at);
        if (end == std::string::npos) end = joined.size();
        const std::string_view part = std::string_view(joined).substr(at, end - at);
        lastSegment = part;
        if (!part.empty()) {
            lastRemovedOne = false;
            if (part == ".") {
            } else if (part == "..") {
                // A ".." removes only a named component. "media/../../a.mp3" drops "media" at the
                // first "..", keeps the second and gives "../a.mp3"; under a leading slash the
                // second is dropped, as nothing lies above the root.
                if (!parts.empty() && parts.back() != "..") {
                    parts.pop_back();
                    lastRemovedOne = true;
                } else if (!rooted) {
                    parts.push_back(part);
                }
            } else {
                parts.push_back(part);
            }
        }
        at = end + 1;
    }
    std::string out = rooted ? "/" : "";
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i) out += '/';
        out += parts[i];
    }
    if (out.empty()) out = ".";
    const bool endsWithName = !parts.empty() && parts.back() != "..";
    // A path that ended in a separator, in "." or in a ".." that removed a name denotes a folder
    // and keeps a trailing slash: "/Media/x/.." becomes "/Media/".
    const bool wantsSeparator = joined.back() == '/' || lastSegment == "." || lastRemovedOne;
    if (endsWithName && wantsSeparator) out += '/';
    IndexStatus checked = check_field(out);
    if (!checked) return std::move(checked).takeError();
    return out;
}

namespace {

std::string_view fileName(std::string_view path) noexcept {
    const size_t slash = path.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    return (name == "." || name == "..") ? std::string_view() : name;
}

}  // namespace

std::string_view file_stem(std::string_view path) noexcept {
    const std::string_view name = fileName(path);
    // The last dot counts, so "a.b.mp3" gives "a.b", while ".hidden" stays whole because its dot
    // is at 0.
    const size_t dot = name.rfind('.');
    return (dot == std::string_view::npos || dot == 0) ? name : name.substr(0, dot);
}

std::string_view file_extension(std::string_view path) noexcept {
    const std::string_view name = fileName(path);
    const size_t dot = name.rfind('.');
    return (dot == std::string_view::npos || dot == 0) ? std::string_view() : name.substr(dot + 1);
}

}  // namespace zarn::indexer
