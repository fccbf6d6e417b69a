// Loading an index root into memory: the pointer to the published
// generation (or the flat layout), the manifest, the key map, the posting
// table and the track table, each bounded and cross-checked. Any damage
// refuses the whole index with the first message; nothing is repaired.
// May run on any thread, several at once.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "keymap/key_map.h"
#include "store/admission_budget.h"
#include "store/index_result.h"
#include "store/loaded_index.h"

namespace zarn::indexer {

IndexResult<LoadedIndex> load_index(const std::filesystem::path& root);
// The same for an index directory itself, whatever pointer it may hold (a
// staged generation is checked so).
IndexResult<LoadedIndex> load_index_directory(const std::filesystem::path& indexDir);
// The index directory current.txt names, or the root itself without one.
IndexResult<std::filesystem::path> read_current_pointer(const std::filesystem::path& root);
IndexResult<PostingTable> read_postings(const std::filesystem::path& indexDir, const keymap::KeyMap& keyMap,
                                        AdmissionBudget& budget);
IndexResult<std::vector<IndexTrack>> read_tracks(const std::filesystem::path& indexDir,
                                                 const std::string& mediaRoot, AdmissionBudget& budget);

}  // namespace zarn::indexer
