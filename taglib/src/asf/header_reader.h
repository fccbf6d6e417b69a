// The ASF Header object read through the host stream and parsed into its
// object tree, with the checks of the Data object and the objects after it.
// The audio packets are never read.
#pragma once

#include <string>
#include <vector>

#include "asf/asf_object.h"
#include "failure/outcome.h"
#include "media/caller_stream.h"

namespace tagsmith::asf {

inline constexpr uint64_t kMaxHeaderObject = 16777216;
inline constexpr uint64_t kMaxEntries = 65536;

Outcome<AsfFile> read_header(const media::CallerStream& stream);

Outcome<AsfHeader> parse_header_object(ByteSpan bytes, uint64_t streamLength);

// Consecutive objects at one depth (0 for the Header's children); entries
// counts objects and attributes over the whole Header object.
Outcome<std::vector<AsfObject>> parse_objects(ByteSpan bytes, int depth, uint64_t& entries);

// Protection, marker and unknown extension versions, depth first.
void scan_protection(const std::vector<AsfObject>& objects, bool& readOnly, std::vector<std::string>& warnings);

// The text of a Unicode string, BOOL, DWORD, QWORD or WORD value.
Outcome<std::string> value_text(const AsfAttribute& attribute);

Outcome<uint64_t> read_qword(ByteSpan bytes, size_t offset);

// The first object with that GUID, or null.
const AsfObject* find_object(const std::vector<AsfObject>& objects, const Guid& guid);

}  // namespace tagsmith::asf
