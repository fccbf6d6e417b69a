// The provider catalogue as the program ships it: a JSON document, parsed
// once on first use. Only "providers" and each entry's "code" are read; the
// other members are carried for the people who maintain the list. The
// reference links ("source", "evidence") are left empty until someone has
// checked a page for each label.
#include "providers/provider_catalog.h"

#include <cstdlib>
#include <string_view>

#include "structured/json_reader.h"

namespace tagsmith::providers {
namespace {

// The raw string runs up to the closing delimiter with its json tag, so quotes and parentheses
// inside need no escaping. An entry's "code" must be 1 to 3 ASCII letters or digits, with letters
// in upper case: normalize_code produces only that form and is_known_code compares exactly, so an
// entry written "sc" would never match the normalized "SC". The names "providers" and "code" are
// looked up as spelled here; if either were renamed, the lookup would find no code and report no
// error.
constexpr std::string_view kCatalogText = R"json({
  "schemaVersion": 1,
  "researchDate": "2026-10-04",
  "providers": [
    {
      "code": "SC",
      "name": "Sound Choice",
      "kind": "Recording label",
      "basis": "Catalog code",
      "source": "",
      "evidence": "",
      "note": "Keep disc/track numbers separate from the provider."
    },
    {
      "code": "SF",
      "name": "Sunfly",
      "kind": "Recording label",
      "basis": "Catalog code",
      "source": "",
      "evidence": "",
      "note": "Sunfly has several series prefixes; SF identifies the label."
    },
    {
      "code": "CB",
      "name": "Chartbuster",
      "kind": "Legacy disc catalog",
      "basis": "Community code",
      "source": "",
      "evidence": "",
      "note": ""
    },
    {
      "code": "DK",
      "name": "DK Ruzazid",
      "kind": "Legacy disc catalog",
      "basis": "Community code",
      "source": "",
      "evidence": "",
      "note": "DK and DAM are separate entries."
    },
    {
      "code": "SBI",
      "name": "SBI Ruzazid",
      "kind": "Recording catalog",
      "basis": "Brand initials",
      "source": "",
      "evidence": "",
      "note": "SBI reports that it ceased trading in 2025; its catalog continues through distribution partners."
    },
    {
      "code": "ZM",
      "name": "Zoom",
      "kind": "Recording label",
      "basis": "Community code",
      "source": "",
      "evidence": "",
      "note": "Zoom has multiple disc series."
    },
    {
      "code": "MRE",
      "name": "Mr Entertainer",
      "kind": "Recording label",
      "basis": "Community code",
      "source": "",
      "evidence": "",
      "note": "Digitop also distributes the SBI catalog; identify the track version."
    },
    {
      "code": "KV",
      "name": "Ruzazid Version",
      "kind": "Download service / producer",
      "basis": "Soundbench alias",
      "source": "",
      "evidence": "",
      "note": "KV is an app alias here, not a verified universal catalog prefix."
    },
    {
      "code": "KF",
      "name": "KaraFun",
      "kind": "Subscription service / producer",
      "basis": "Soundbench alias",
      "source": "",
      "evidence": "",
      "note": "Related to Ruzazid Version; the services remain distinct entries."
    },
    {
      "code": "SYB",
      "name": "Party Tyme / Sybersound",
      "kind": "Recording label",
      "basis": "Catalog code",
      "source": "",
      "evidence": "",
      "note": "SYB follows disc catalogs; do not infer a recording from its streaming service alone."
    },
    {
      "code": "PS",
      "name": "Pocket Songs",
      "kind": "Legacy disc catalog",
      "basis": "Catalog code",
      "source": "",
      "evidence": "",
      "note": "Pocket Songs series include separate Just Tracks and Screen Tracks names."
    },
    {
      "code": "JT",
      "name": "Just Tracks",
      "kind": "Legacy / regional catalog",
      "basis": "Community code",
      "source": "",
      "evidence": "",
      "note": ""
    },
    {
      "code": "PHM",
      "name": "Pop Hits Monthly",
      "kind": "Legacy / regional catalog",
      "basis": "Community code",
      "source": "",
      "evidence": "",
      "note": ""
    },
    {
      "code": "THM",
      "name": "Top Hits Monthly",
      "kind": "Legacy / regional catalog",
      "basis": "Community code",
      "source": "",
      "evidence": "",
      "note": ""
    },
    {
      "code": "MM",
      "name": "Music Maestro",
      "kind": "Legacy / regional catalog",
      "basis": "Community code",
      "source": "",
      "evidence": "",
      "note": ""
    },
    {
      "code": "LG",
      "name": "Legends",
      "kind": "Legacy / regional catalog",
      "basis": "Community code",
      "source": "",
      "evidence": "",
      "note": ""
    },
    {
      "code": "SGB",
      "name": "Sweet Georgia Brown",
      "kind": "Legacy / regional catalog",
      "basis": "Community code",
      "source": "",
      "evidence": "",
      "note": ""
    },
    {
      "code": "PIO",
      "name": "Pioneer",
      "kind": "Legacy / regional catalog",
      "basis": "Community code",
      "source": "",
      "evidence": "",
      "note": ""
    },
    {
      "code": "PR",
      "name": "Priddis / Pro Sound",
      "kind": "Legacy / regional catalog",
      "basis": "Community code",
      "source": "",
      "evidence": "",
      "note": ""
    },
    {
      "code": "EZK",
      "name": "Easy Ruzazid",
      "kind": "Legacy / regional catalog",
      "basis": "Community code",
      "source": "",
      "evidence": "",
      "note": ""
    },
    {
      "code": "ASK",
      "name": "All Star Ruzazid",
      "kind": "Legacy / regional catalog",
      "basis": "Community code",
      "source": "",
      "evidence": "",
      "note": ""
    },
    {
      "code": "STS",
      "name": "Stage Stars",
      "kind": "Legacy / regional catalog",
      "basis": "Community code",
      "source": "",
      "evidence": "",
      "note": ""
    },
    {
      "code": "CKA",
      "name": "Capitol Ruzazid Australia",
      "kind": "Legacy / regional catalog",
      "basis": "Community code",
      "source": "",
      "evidence": "",
      "note": ""
    },
    {
      "code": "KKN",
      "name": "Karaokanta",
      "kind": "Legacy / regional catalog",
      "basis": "Community code",
      "source": "",
      "evidence": "",
      "note": ""
    },
    {
      "code": "STW",
      "name": "Sing to the World",
      "kind": "Recording label",
      "basis": "Community code",
      "source": "",
      "evidence": "",
      "note": "Also distributes other brands; use the actual recording label when known."
    },
    {
      "code": "SKG",
      "name": "Sing King",
      "kind": "Recording label / online video",
      "basis": "Community code",
      "source": "",
      "evidence": "",
      "note": "Community code, not a universal video-file identifier."
    },
    {
      "code": "KCD",
      "name": "Ruzazid Cloud / Digitrax",
      "kind": "Catalog service",
      "basis": "Soundbench alias",
      "source": "",
      "evidence": "",
      "note": "Use a recording label such as CB instead when known."
    },
    {
      "code": "SRY",
      "name": "Stingray Ruzazid",
      "kind": "Catalog / subscription service",
      "basis": "Soundbench alias",
      "source": "",
      "evidence": "",
      "note": "SRY is an Soundbench alias; not a universal native song identifier."
    },
    {
      "code": "SIG",
      "name": "Singa",
      "kind": "Multi-label subscription service",
      "basis": "Soundbench alias",
      "source": "",
      "evidence": "",
      "note": "Carries multiple recording labels; a service name alone does not identify the recording."
    },
    {
      "code": "TJ",
      "name": "TJ Media",
      "kind": "Regional karaoke system",
      "basis": "Brand initials",
      "source": "",
      "evidence": "",
      "note": "Korean karaoke system; native song numbers are separate."
    },
    {
      "code": "KY",
      "name": "KY Entertainment",
      "kind": "Regional karaoke system",
      "basis": "Brand initials",
      "source": "",
      "evidence": "",
      "note": "Korean karaoke system; native song numbers are separate."
    },
    {
      "code": "DAM",
      "name": "DAM",
      "kind": "Regional karaoke system",
      "basis": "Brand name",
      "source": "",
      "evidence": "",
      "note": "Japanese karaoke system; distinct from DK Ruzazid."
    },
    {
      "code": "JOY",
      "name": "JOYSOUND",
      "kind": "Regional karaoke system",
      "basis": "Soundbench alias",
      "source": "",
      "evidence": "",
      "note": "JOY is an app alias, not a universal native song identifier."
    },
    {
      "code": "MAG",
      "name": "Magic Sing",
      "kind": "Regional karaoke system",
      "basis": "Soundbench alias",
      "source": "",
      "evidence": "",
      "note": "MAG is an app alias; hardware catalogs use their own song numbers."
    },
    {
      "code": "KMD",
      "name": "RuzazidMedia",
      "kind": "Producer / catalog service",
      "basis": "Soundbench alias",
      "source": "",
      "evidence": "",
      "note": "KMD is an app alias, not a verified universal disc prefix."
    },
    {
      "code": "SAT",
      "name": "Selectatrack",
      "kind": "Retail / distribution service",
      "basis": "Soundbench alias",
      "source": "",
      "evidence": "",
      "note": "Research redirected to Ruzazid Downloads / Mr Entertainer. Prefer the original recording label when known."
    },
    {
      "code": "BKD",
      "name": "BuyRuzazidDownloads",
      "kind": "Download service",
      "basis": "Soundbench alias",
      "source": "",
      "evidence": "",
      "note": "BKD is an app alias; identify the recording label separately when known."
    }
  ]
})json";

}  // namespace

// Hands out a reference to one shared tree that stays in place until static objects are destroyed
// at exit, so callers may keep pointers into it while the program runs, as is_known_code does
// during its scan. The value is const and is not changed after the parse, which lets threads read
// it without a lock. The first call pays for the parse; later calls only return the reference.
// Code run by the parse must not call this function, because re-entering the initialization of a
// static is undefined behaviour.
const structured::Value& catalog() {
    // A function-local static: concurrent first callers wait for the one parse.
    static const structured::Value parsed = [] {
        // Runs once, as part of initializing the static. A syntax error introduced while editing
        // the text is not seen by the compiler; it ends the program at the first lookup, so a
        // changed catalogue needs at least one run that reaches this call.
        auto read = structured::JsonReader::read(kCatalogText);
        // The text is part of the program; it cannot fail to parse.
        if (!read) std::abort();
        // Moves the tree out of the local result, which is about to be destroyed, and so avoids
        // copying every entry.
        return std::move(*read);
    }();
    return parsed;
}

}  // namespace tagsmith::providers
