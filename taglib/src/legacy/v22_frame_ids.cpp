/*
 * Translates v2.2 frame identifiers by binary search in a constant table. An identifier that is
 * not in the table gives nothing, and the caller chooses what to use instead.
 */
#include "legacy/v22_frame_ids.h"

#include <algorithm>
#include <array>
#include <utility>

namespace tagsmith::legacy {

namespace {

using Pair = std::pair<std::string_view, std::string_view>;

// Sorted by the v2.2 identifier.
constexpr std::array<Pair, 62> kIds = {{
    {"BUF", "RBUF"}, {"CNT", "PCNT"}, {"COM", "COMM"}, {"CRA", "AENC"}, {"EQU", "EQUA"}, {"ETC", "ETCO"}, {"GEO", "GEOB"},
    {"IPL", "IPLS"}, {"LNK", "LINK"}, {"MCI", "MCDI"}, {"MLL", "MLLT"}, {"PIC", "APIC"}, {"POP", "POPM"}, {"REV", "RVRB"},
    {"RVA", "RVAD"}, {"SLT", "SYLT"}, {"STC", "SYTC"}, {"TAL", "TALB"}, {"TBP", "TBPM"}, {"TCM", "TCOM"}, {"TCO", "TCON"},
    {"TCR", "TCOP"}, {"TDA", "TDAT"}, {"TDY", "TDLY"}, {"TEN", "TENC"}, {"TFT", "TFLT"}, {"TIM", "TIME"}, {"TKE", "TKEY"},
    {"TLA", "TLAN"}, {"TLE", "TLEN"}, {"TMT", "TMED"}, {"TOA", "TOPE"}, {"TOF", "TOFN"}, {"TOL", "TOLY"}, {"TOR", "TORY"},
    {"TOT", "TOAL"}, {"TP1", "TPE1"}, {"TP2", "TPE2"}, {"TP3", "TPE3"}, {"TP4", "TPE4"}, {"TPA", "TPOS"}, {"TPB", "TPUB"},
    {"TRC", "TSRC"}, {"TRD", "TRDA"}, {"TRK", "TRCK"}, {"TSI", "TSIZ"}, {"TSS", "TSSE"}, {"TT1", "TIT1"}, {"TT2", "TIT2"},
    {"TT3", "TIT3"}, {"TXT", "TEXT"}, {"TXX", "TXXX"}, {"TYE", "TYER"}, {"UFI", "UFID"}, {"ULT", "USLT"}, {"WAF", "WOAF"},
    {"WAR", "WOAR"}, {"WAS", "WOAS"}, {"WCM", "WCOM"}, {"WCP", "WCOP"}, {"WPB", "WPUB"}, {"WXX", "WXXX"},
}};

// The search in v22FrameId needs this order, so a row added in the wrong place stops the build.
// Digits sort before letters, which puts "TP4" ahead of "TPA".
static_assert(std::is_sorted(kIds.begin(), kIds.end()));

}  // namespace

std::optional<std::string> v22FrameId(std::string_view id) {
    auto it = std::lower_bound(kIds.begin(), kIds.end(), id, [](const Pair& pair, std::string_view key) { return pair.first < key; });
    // lower_bound stops at the first row not below the key, so a miss lands on a neighbour or the
    // end: "CRM" stops at "EQU", and the comparison turns that into nothing.
    if (it == kIds.end() || it->first != id) return std::nullopt;
    return std::string(it->second);
}

}  // namespace tagsmith::legacy
