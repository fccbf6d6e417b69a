/*
 * Decides whether a list of chapter records forms a sound graph. validate_graph first maps each
 * element ID to its index in the list, then turns the children of each table into edges between
 * those indices, and last hands the edges to hasCycle. The order matters, because a child may
 * stand later in the list than the table that names it. The map and sets hold views into the
 * strings of the records, which must stay unchanged during the call.
 */
#include "chapters/chapter_graph.h"

#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "chapters/element_id.h"

namespace tagsmith::chapters {

namespace {

using structured::Value;

bool isTable(const Value& record) {
    const Value* kind = structured::findMember(record, "kind");
    return kind && kind->is_string() && kind->get_ref<const std::string&>() == "toc";
}

// OnPath marks a node whose edges are still being followed, Finished one from which no cycle was
// found. Without the difference, two tables sharing one chapter would look like a cycle.
enum class Mark : uint8_t { Unvisited, OnPath, Finished };

// Depth first over the edges, with the path on an explicit stack.
bool hasCycle(const std::vector<std::vector<size_t>>& edges) {
    std::vector<Mark> marks(edges.size(), Mark::Unvisited);
    std::vector<std::pair<size_t, size_t>> path;  // node, next edge to follow
    for (size_t root = 0; root < edges.size(); ++root) {
        if (marks[root] != Mark::Unvisited) continue;
        marks[root] = Mark::OnPath;
        path.emplace_back(root, 0);
        while (!path.empty()) {
            auto& [node, next] = path.back();
            // All edges followed: the node leaves the path, and a later visit may skip it.
            if (next == edges[node].size()) {
                marks[node] = Mark::Finished;
                path.pop_back();
                continue;
            }
            // The edge counter moves on before a push, since emplace_back can reallocate the path
            // and leave node and next dangling.
            const size_t target = edges[node][next++];
            // With edges 0 to 1 and 1 to 0, the second edge meets node 0 still on the path.
            if (marks[target] == Mark::OnPath) return true;
            if (marks[target] == Mark::Unvisited) {
                marks[target] = Mark::OnPath;
                path.emplace_back(target, 0);
            }
        }
    }
    return false;
}

}  // namespace

Status validate_graph(const std::vector<Value>& records) {
    std::unordered_map<std::string_view, size_t> byId;
    byId.reserve(records.size() * 2);
    const std::string* topLevel = nullptr;
    for (size_t i = 0; i < records.size(); ++i) {
        const Value* id = structured::findMember(records[i], "elementId");
        if (!id || !id->is_string()) return fail("Opaque chapter identities prevent graph editing");
        const auto& text = id->get_ref<const std::string&>();
        if (auto checked = check_element_id(text); !checked) return checked.failure();
        if (!byId.emplace(text, i).second) return fail("Chapter and TOC IDs must be unique");
        const Value* top = structured::findMember(records[i], "topLevel");
        if (isTable(records[i]) && top && top->is_boolean() && top->get<bool>()) {
            if (topLevel) return fail("Only one top-level TOC is allowed");
            topLevel = &text;
        }
    }
    std::vector<std::vector<size_t>> edges(records.size());
    for (size_t i = 0; i < records.size(); ++i) {
        if (!isTable(records[i])) continue;
        const Value* children = structured::findMember(records[i], "children");
        if (!children || !children->is_array()) return fail("TOC children must be an array");
        if (children->empty() || children->size() > 255) return fail("Each TOC needs 1–255 children");
        std::unordered_set<std::string_view> seen;
        for (const auto& child : *children) {
            if (!child.is_string()) return fail("TOC children must be IDs");
            const auto& text = child.get_ref<const std::string&>();
            // The set is made anew for each table, so two tables may share a child while one table
            // may not list it twice.
            if (!seen.insert(text).second || (topLevel && text == *topLevel))
                return fail("Repeated child or top-level TOC used as a child");
            auto found = byId.find(text);
            if (found == byId.end()) return fail("TOC references a missing chapter/TOC");
            edges[i].push_back(found->second);
        }
    }
    if (hasCycle(edges)) return fail("TOC graph contains a cycle");
    return Done{};
}

}  // namespace tagsmith::chapters
