// Any UTF-8 text through the GCF reader, its rarer forms included (grouped
// sections, deferred counts, the summary line): no crash, and whatever it
// accepts the writer writes as text that reads back and writes the same.
// Run it with -dict=gcf.dict, the markers of the format.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "gcf/gcf_reader.h"
#include "gcf/gcf_writer.h"
#include "unicode/code_points.h"

using tagsmith::gcf::GcfReader;
using tagsmith::gcf::GcfWriter;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    if (!tagsmith::unicode::isValidUtf8(bytes)) return 0;  // callers check UTF-8 first
    // Most inputs skip the header so that the fuzzer spends itself on the body.
    std::string text = bytes.substr(0, 4) == "GCF " ? std::string(bytes) : "GCF profile=generic\n" + std::string(bytes);
    auto value = GcfReader::read(text);
    if (!value) return 0;
    auto written = GcfWriter::write(*value, size_t{1} << 24);
    if (!written) return 0;
    auto back = GcfReader::read(*written);
    if (!back) std::abort();
    auto again = GcfWriter::write(*back, size_t{1} << 24);
    if (!again || *again != *written) std::abort();
    return 0;
}
