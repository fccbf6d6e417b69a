// Smart renames: the name and its extension, each rule in its order, the
// find-and-replace engine with hostile patterns, numbering, the final
// safety tests, and the pattern nesting count.
#include <gtest/gtest.h>

#include <string>

#include "smart_names/pattern_nesting.h"
#include "smart_names/smart_rules.h"
#include "structured/json_reader.h"
#include "unicode/case_mapping.h"

namespace {

using tagsmith::structured::JsonReader;
using tagsmith::structured::Value;

// The new name for a smart request written as JSON, or its error.
std::string rename(const std::string& json) {
    auto request = JsonReader::read(json);
    // This text does not begin with "error: ", so a mistake in a row's JSON cannot pass for an
    // expected refusal.
    if (!request) return "bad test JSON: " + request.error();
    auto result = tagsmith::smart_names::apply_rules(*request);
    if (!result) return "error: " + result.error();
    return (*result)["filename"].get<std::string>();
}

// The request owns its text because many rows are joined at run time from raw strings and repeated
// characters. One result field serves both outcomes, since rename puts "error: " before a refusal.
struct Case {
    const char* name;
    std::string request;  // JSON
    std::string result;   // the new name, or "error: " and the text
};


// Taking the array by reference lets the compiler deduce N, so a table can grow without a count
// kept beside it.
template <size_t N>
void check(const Case (&cases)[N]) {
    for (const Case& row : cases) {
        // Adds the row's name to a failure message; EXPECT then lets the rows after a failed one
        // still run.
        SCOPED_TRACE(row.name);
        EXPECT_EQ(rename(row.request), row.result) << row.request;
    }
}

// A request for the name "01 my song.mp3" (or the given name) with these rules.
std::string rules(const std::string& body, const std::string& name = "01 my song.mp3", const std::string& extra = "") {
    // Everything is pasted in unescaped, so arguments must already be valid JSON text: the C++
    // literal "a\\\\b.mp3" is a\\b.mp3 in the JSON and a\b.mp3 as the name. The body goes inside
    // the braces of rules, while extra follows that object and must start with its own comma, as
    // in ,"index":4. Rows whose pattern contains a parenthesis followed by a quote need the R"j(
    // delimiter, or the raw string would end early.
    return R"({"action":"smart","name":")" + name + R"(","rules":{)" + body + "}" + extra + "}";
}

TEST(SmartNames, ReadsTheNameAndItsExtension) {
    // Two length limits meet here. 1021 letters plus ".mp3" make 1025 bytes and are refused on
    // reading; 1020 make 1024, pass that test and fail only the 240-byte limit on the finished
    // name. The extension starts after the last dot, needs a stem before it, and may hold a plus
    // but no space, hyphen or non-ASCII letter; nine characters are too many.
    const Case cases[] = {
        {"no rules keep the name", rules("", "track.MP3"), "track.MP3"},
        {"only the last dot ends the stem", rules("", "song.m4a.mp3"), "song.m4a.mp3"},
        {"plus in the extension", rules("", "a.mp+"), "a.mp+"},
        {"name missing", R"({"rules":{}})", "error: Provide the original filename"},
        {"name not text", R"({"name":5,"rules":{}})", "error: Provide the original filename"},
        {"solidus", rules("", "a/b.mp3"), "error: Provide one bounded local filename"},
        {"reverse solidus", rules("", "a\\\\b.mp3"), "error: Provide one bounded local filename"},
        {"control", rules("", "a\\tb.mp3"), "error: Provide one bounded local filename"},
        {"over 1024 bytes", rules("", std::string(1021, 'a') + ".mp3"), "error: Provide one bounded local filename"},
        {"at 1024 bytes the name is read", rules("", std::string(1020, 'a') + ".mp3"), "error: Filename exceeds 240 UTF-8 bytes"},
        {"leading dot only", rules("", ".mp3"), "error: An audio extension is required"},
        {"trailing dot", rules("", "song."), "error: An audio extension is required"},
        {"no dot", rules("", "song"), "error: An audio extension is required"},
        {"trailing space", rules("", "song.mp3 "), "error: Invalid extension"},
        {"hyphen", rules("", "song.m-p3"), "error: Invalid extension"},
        {"nine characters", rules("", "song.verylongx"), "error: Invalid extension"},
        {"non-ASCII", rules("", "song.mp\u00e9"), "error: Invalid extension"},
        {"rules a list", R"({"name":"a.mp3","rules":[]})", "error: Provide smart filename rules"},
        {"rules missing", R"({"name":"a.mp3"})", "error: Provide smart filename rules"},
        {"unknown rule", rules(R"("foo":1)"), "error: Unknown smart filename rule"},
        {"rule keys are case-sensitive", rules(R"("Prefix":"x")"), "error: Unknown smart filename rule"},
    };
    // A missing value and one of the wrong type share a message, both for the name and for rules,
    // so the rows pin the two cases separately.
    check(cases);
}

// Shows which values are checked even when they have no effect and which are not looked at.
// insertAt is bounded although nothing is inserted, but a text index passes while numbering is
// off, and a numeric replace passes while there is no find.
TEST(SmartNames, ReadsRuleValues) {
    // Counts are judged by how the number is written, not only by its value: 1.0 and 1e1 are
    // refused although both are whole. insertAt may reach 1025, one more than removeLast, because
    // appending after 1024 characters means position 1025. Text rules stop at 512 bytes, which the
    // row with 513 letters just passes.
    const Case cases[] = {
        {"text rule not text", rules(R"("prefix":1)"), "error: prefix must be text"},
        {"text rule over 512 bytes", rules(R"("prefix":")" + std::string(513, 'a') + "\""),
         "error: prefix must contain at most 512 UTF-8 bytes and no controls"},
        {"text rule with a control", rules(R"("suffix":"a\u0007")"),
         "error: suffix must contain at most 512 UTF-8 bytes and no controls"},
        {"flag null", rules(R"("cleanSpacing":null)"), "error: cleanSpacing must be true or false"},
        {"flag as number", rules(R"("cleanSpacing":1)"), "error: cleanSpacing must be true or false"},
        {"count negative", rules(R"("removeFirst":-1)"), "error: removeFirst must be a whole nonnegative number"},
        {"count with fraction", rules(R"("removeFirst":1.0)"), "error: removeFirst must be a whole nonnegative number"},
        {"count with exponent", rules(R"("removeFirst":1e1)"), "error: removeFirst must be a whole nonnegative number"},
        {"count as text", rules(R"("removeFirst":"1")"), "error: removeFirst must be a whole nonnegative number"},
        {"count above its bound", rules(R"("removeLast":1025)"), "error: removeLast exceeds 1024"},
        {"insertAt read with an empty insert", rules(R"("insertAt":1026)"), "error: insertAt exceeds 1025"},
        {"index only read when numbering", rules(R"("numberSide":"none")", "a.mp3", R"(,"index":"x")"), "a.mp3"},
        {"index above 127", rules(R"("numberSide":"prefix")", "a.mp3", R"(,"index":128)"), "error: index exceeds 127"},
        {"replace not read without find", rules(R"("replace":5)"), "01 my song.mp3"},
    };
    check(cases);
}

// The rules run in a fixed order, not in the order of the JSON keys. Spacing is cleaned before the
// prefix is added: the row that lists the prefix "  x" first still ends with leading spaces and is
// refused, and "xa b" gets its x after the cleaning.
TEST(SmartNames, AppliesEditingRules) {
    // Positions count characters from 1, and 0 acts as 1. In "01 my song", removeAt 3 with
    // removeCount 3 takes the space, m and y and leaves "01 song"; removeAt 9 with a count of 100
    // takes only n and g. Removing 3 from each end of "abcde" asks for more than its five
    // characters, which must leave an empty name to be refused, not wrap around. A trim edge is
    // checked even when there are no characters to trim.
    const Case cases[] = {
        {"remove first three and title case", rules(R"("removeFirst":3,"case":"title")"), "My Song.mp3"},
        {"remove first and last", rules(R"("removeFirst":1,"removeLast":2)"), "1 my so.mp3"},
        {"remove everything", rules(R"("removeFirst":3,"removeLast":3)", "abcde.mp3"),
         "error: Name is empty, hidden, has unsafe characters, or starts/ends with a space or dot. Adjust the rules"},
        {"remove last of all", rules(R"("removeLast":9)", "abcde.mp3"),
         "error: Name is empty, hidden, has unsafe characters, or starts/ends with a space or dot. Adjust the rules"},
        {"characters, not bytes", rules(R"("removeFirst":1,"removeLast":1)", "\u00e9t\u00e9s.mp3"), "t\u00e9.mp3"},
        {"run at 0 acts as 1", rules(R"("removeAt":0,"removeCount":2)", "abcd.mp3"), "cd.mp3"},
        {"run inside", rules(R"("removeAt":3,"removeCount":3)"), "01 song.mp3"},
        {"run past the end is cut", rules(R"("removeAt":9,"removeCount":100)"), "01 my so.mp3"},
        {"run beyond the end", rules(R"("removeAt":50,"removeCount":2)"), "01 my song.mp3"},
        {"listed characters removed", rules(R"("removeChars":"o1\u00e9")", "s\u00e9o1ng.mp3"), "sng.mp3"},
        {"trim both edges", rules(R"("trimChars":"-_")", "_-a-_.mp3"), "a.mp3"},
        {"trim start", rules(R"("trimChars":"-_","trimSide":"start")", "_-a-_.mp3"), "a-_.mp3"},
        {"trim end", rules(R"("trimChars":"-_","trimSide":"end")", "_-a-_.mp3"), "_-a.mp3"},
        {"trim edge unknown", rules(R"("trimSide":"left")"), "error: Choose a trim edge"},
        {"trim edge checked without characters", rules(R"("trimSide":"Both")"), "error: Choose a trim edge"},
        {"clean spacing", rules(R"("cleanSpacing":true,"prefix":"x")", "  a \u3000  b  .mp3"), "xa b.mp3"},
        {"lower", rules(R"("case":"lower")", "\u00c9T\u00c9 \u0130.mp3"), "\u00e9t\u00e9 i\u0307.mp3"},
        {"upper lengthens", rules(R"("case":"upper")", "stra\u00dfe.mp3"), "STRASSE.mp3"},
        {"final sigma", rules(R"("case":"lower")", "\u039f\u0394\u039f\u03a3 \u03a3.mp3"), "\u03bf\u03b4\u03bf\u03c2 \u03c3.mp3"},
        {"title words", rules(R"("case":"title")", "o'neil mcdonald-smith.mp3"), "O'neil Mcdonald-Smith.mp3"},
        {"title after digits and marks", rules(R"("case":"title")", "2pac x\u00e6ON_b.mp3"), "2pac X\u00e6on_B.mp3"},
        {"title upper-cases, not title-cases", rules(R"("case":"title")", "\u01c6emal.mp3"), "\u01c4emal.mp3"},
        {"keep", rules(R"("case":"keep")", "AbC.mp3"), "AbC.mp3"},
        {"case unknown", rules(R"("case":"Title")"), "error: Choose a case rule"},
        {"insert first", rules(R"("insert":"X","insertAt":1)", "ab.mp3"), "Xab.mp3"},
        {"insert at 0 acts as 1", rules(R"("insert":"X","insertAt":0)", "ab.mp3"), "Xab.mp3"},
        {"insert between characters", rules(R"("insert":"X","insertAt":2)", "\u00e9b.mp3"), "\u00e9Xb.mp3"},
        {"insert beyond the end appends", rules(R"("insert":"X","insertAt":1025)", "ab.mp3"), "abX.mp3"},
        {"prefix and suffix", rules(R"("prefix":"[","suffix":"]")", "ab.mp3"), "[ab].mp3"},
        {"rules run in order", rules(R"("prefix":"  x","cleanSpacing":true)", "ab.mp3"),
         "error: Name is empty, hidden, has unsafe characters, or starts/ends with a space or dot. Adjust the rules"},
    };
    check(cases);
}

TEST(SmartNames, NumbersFiles) {
    // The number is start + index * step, with defaults of 1, 1 and a width of 2, so index 4 gives
    // 5 and is written 05. With start 10, step 5 and index 3 it is 25, padded to 0025 at width 4.
    // Width is a minimum: 999999 + 127 = 1000126 keeps its seven digits at width 1.
    const Case cases[] = {
        {"prefix with defaults", rules(R"("numberSide":"prefix","numberSeparator":" - ")", "a.mp3", R"(,"index":4)"),
         "05 - a.mp3"},
        {"width zero", rules(R"("numberSide":"prefix","numberSeparator":" - ","numberWidth":0)", "a.mp3", R"(,"index":4)"),
         "5 - a.mp3"},
        {"suffix, start and step", rules(R"("numberSide":"suffix","numberStart":10,"numberStep":5,"numberWidth":4)", "a.mp3",
                                         R"(,"index":3)"),
         "a0025.mp3"},
        {"longer number not cut", rules(R"("numberSide":"suffix","numberStart":999999,"numberWidth":1)", "a.mp3",
                                        R"(,"index":127)"),
         "a1000126.mp3"},
        {"index defaults to 0", rules(R"("numberSide":"prefix")", "a.mp3"), "01a.mp3"},
        {"width above 8", rules(R"("numberSide":"prefix","numberWidth":9)"), "error: numberWidth exceeds 8"},
        {"start above its bound", rules(R"("numberSide":"prefix","numberStart":1000000)"), "error: numberStart exceeds 999999"},
        {"side in capitals", rules(R"("numberSide":"Prefix")"), "error: Choose numbering prefix or suffix"},
        {"index as text", rules(R"("numberSide":"prefix")", "a.mp3", R"(,"index":"4")"),
         "error: index must be a whole nonnegative number"},
    };
    // No separator is added by default, which is why the row without an index gives "01a" and the
    // suffix rows join the digits directly to the name.
    check(cases);
}

// Without the regex flag both find and replace are literal, so a.c matches only itself and $1
// stays as typed. Case is ignored unless matchCase is set, beyond ASCII too.
TEST(SmartNames, FindsAndReplaces) {
    // A reference takes the longest run of name characters, so $x1b asks for a group x1b and fails
    // although x1 exists; braces end the name where needed. $01 means group 1, $$ gives a dollar
    // sign, and a group that took no part gives nothing, so "(x)|b" on "abc" yields "a[]c".
    // References are checked against the pattern before matching, which is why $9 fails without a
    // match, whereas firstOnly is read only after one.
    const Case cases[] = {
        {"every low line", rules(R"("find":"_","replace":" ")", "a_b_c.mp3"), "a b c.mp3"},
        {"first only", rules(R"("find":"_","replace":" ","firstOnly":true)", "a_b_c.mp3"), "a b_c.mp3"},
        {"literal find", rules(R"("find":"a.c","replace":"X")", "abc a.c.mp3"), "abc X.mp3"},
        {"regex find", rules(R"("find":"a.c","replace":"X","regex":true)", "abc a.c.mp3"), "X X.mp3"},
        {"ignores case", rules(R"("find":"SONG","replace":"Tune")"), "01 my Tune.mp3"},
        {"case matched", rules(R"("find":"SONG","replace":"Tune","matchCase":true)"), "01 my song.mp3"},
        {"ignores case beyond ASCII", rules(R"("find":"\u00c9T\u00c9","replace":"x")", "\u00e9t\u00e9.mp3"), "x.mp3"},
        {"groups swapped", rules(R"j("find":"(\\d+) (.*)","replace":"$2 $1","regex":true)j", "01 Intro.mp3"), "Intro 01.mp3"},
        {"named group", rules(R"j("find":"(?P<n>\\d+)","replace":"#${n}","regex":true)j", "a1b22.mp3"), "a#1b#22.mp3"},
        {"group that took no part", rules(R"("find":"(x)|b","replace":"[$1]","regex":true)", "abc.mp3"), "a[]c.mp3"},
        {"dollar escape", rules(R"("find":"a","replace":"$$5","regex":true)", "a.mp3"), "$5.mp3"},
        {"dollar literal without regex", rules(R"("find":"a","replace":"$1")", "a.mp3"), "$1.mp3"},
        {"longest reference run", rules(R"j("find":"(?P<x1>a)","replace":"$x1b","regex":true)j", "a.mp3"),
         "error: Unknown regex capture: x1b"},
        {"group zero braced", rules(R"j("find":"b+","replace":"(${0})","regex":true)j", "abbc.mp3"), "a(bb)c.mp3"},
        {"leading zeros name a number", rules(R"j("find":"(b)","replace":"$01","regex":true)j", "abc.mp3"), "abc.mp3"},
        {"group beyond the pattern", rules(R"j("find":"(a)(b)","replace":"$3","regex":true)j"),
         "error: Unknown regex capture: 3"},
        {"huge group number", rules(R"j("find":"(a)","replace":"$99999999999999999999999","regex":true)j"),
         "error: Unknown regex capture: 99999999999999999999999"},
        {"unknown name", rules(R"j("find":"(a)","replace":"${b}","regex":true)j"), "error: Unknown regex capture: b"},
        {"dollar at the end", rules(R"("find":"a","replace":"cost $","regex":true)"),
         "error: Use $1, ${name}, or $$ in regex replacement text"},
        {"dollar before a space", rules(R"("find":"a","replace":"$ x","regex":true)"),
         "error: Use $1, ${name}, or $$ in regex replacement text"},
        {"empty braces", rules(R"("find":"a","replace":"${}","regex":true)"),
         "error: Use $1, ${name}, or $$ in regex replacement text"},
        {"unclosed braces", rules(R"("find":"a","replace":"${1","regex":true)"),
         "error: Use $1, ${name}, or $$ in regex replacement text"},
        {"replacement checked without a match", rules(R"("find":"zzz","replace":"$9","regex":true)"),
         "error: Unknown regex capture: 9"},
        {"firstOnly read after a match", rules(R"("find":"o","replace":"0","firstOnly":3)"),
         "error: firstOnly must be true or false"},
        {"firstOnly not read without a match", rules(R"("find":"zzz","firstOnly":3)"), "01 my song.mp3"},
        {"empty matches between characters", rules(R"("find":"x*","replace":"-","regex":true)", "ab.mp3"), "-a-b-.mp3"},
        {"no empty match where a match ended", rules(R"("find":"a*","replace":"-","regex":true)", "aab.mp3"), "-b-.mp3"},
        {"empty matches step over whole characters", rules(R"("find":"x?","replace":"-","regex":true)", "\u00e9.mp3"),
         "-\u00e9-.mp3"},
        {"anchor only at the start", rules(R"("find":"^a","replace":"","regex":true)", "aaa.mp3"), "aa.mp3"},
        {"replacement grows past 4096 bytes", rules(R"("find":"a","replace":")" + std::string(512, 'x') + "\"", std::string(9, 'a') + ".mp3"),
         "error: Replacement produces an oversized filename"},
        {"replacement into an unsafe name", rules(R"("find":" ","replace":"/")"),
         "error: Name is empty, hidden, has unsafe characters, or starts/ends with a space or dot. Adjust the rules"},
        {"invalid pattern", rules(R"("find":"(a","regex":true)"), "error: Invalid or oversized pattern: missing ): (a"},
        {"literal find of pattern characters", rules(R"("find":"(a","replace":"b")", "x(a.mp3"), "xb.mp3"},
    };
    // Empty matches decide several rows. On "aab", a* takes "aa", may not match empty at the place
    // where that match ended, copies b and matches empty at the end, giving "-b-". An empty match
    // moves on by a whole character, or it would split the two bytes of U+00E9. ^ holds only at
    // the start of the name, so "aaa" loses one a. Nine matches of 512 bytes make 4608, over the
    // 4096 limit.
    check(cases);
}

TEST(SmartNames, RefusesHostilePatterns) {
    // Wraps one letter in the given number of groups. Each group counts as one level and the
    // letter as none, so the argument is exactly the depth that gets measured.
    auto nested = [](size_t depth) { return std::string(depth, '(') + "a" + std::string(depth, ')'); };
    // Built as a Value and dumped, so backslashes in a pattern such as \pL are escaped for JSON,
    // which the rules helper does not do.
    auto request = [](const std::string& pattern) {
        Value body = Value::object({{"action", "smart"}, {"name", "a.mp3"},
                                    {"rules", Value::object({{"find", pattern}, {"replace", "b"}, {"regex", true}})}});
        return body.dump();
    };
    // 64 levels are the last accepted depth, and the pattern must still work: it matches the a and
    // gives b.
    EXPECT_EQ(rename(request(nested(64))), "b.mp3");
    EXPECT_EQ(rename(request(nested(65))), "error: Invalid or oversized pattern: pattern nests deeper than 64 levels");
    // This pattern is also unclosed, yet the error names the nesting. The depth is therefore
    // tested before the pattern's syntax is judged, so deep input is turned away early.
    EXPECT_EQ(rename(request(std::string(200, '(') + "a")),
              "error: Invalid or oversized pattern: pattern nests deeper than 64 levels");

    // These patterns are short and shallow but grow when their repeats are written out:
    // (a{1000}){1000} stands for 1,000,000 letters, and four nested repeats of 100 for 100,000,000
    // copies of a Unicode class. The last one fails on a single count just above 1000.
    for (const char* pattern : {"(a{1000}){1000}", "((((\\pL{100}){100}){100}){100})", "\\pL{1000}\\pL{1000}\\pL{1000}",
                                "(?:(?:(?:(?:(?:[\\p{L}\\p{N}]{50}){50})))){2}", "a{1001}"}) {
        SCOPED_TRACE(pattern);
        const std::string result = rename(request(pattern));
        // Searching backwards from position 0 can only match at the start, so this tests the
        // prefix alone. The reason after it may differ from pattern to pattern.
        EXPECT_EQ(result.rfind("error: Invalid or oversized pattern: ", 0), 0u) << result;
    }
}

// A template builds the name from the fields, and the extension comes from the original name with
// its case kept. Only this route asks for a known audio extension: notes.txt is refused here,
// while a.mp+ passes in the first table, which uses no template.
TEST(SmartNames, BuildsFromFormatsAndTestsTheResult) {
    // The same reserved word ends differently by route: a title of aux is repaired to _aux by the
    // template, but a file already named aux.mp3 is refused. The test ignores case and looks at
    // the part before the first dot, so Com1.x fails too.
    const Case cases[] = {
        {"format with fields", rules(R"("template":"%a - %t")", "x.flac", R"(,"fields":{"artist":"A","title":"T"})"),
         "A - T.flac"},
        {"format keeps the extension as written", rules(R"("template":"%t")", "x.FLAC", R"(,"fields":{"title":"T"})"),
         "T.FLAC"},
        {"format for a file that is not audio", rules(R"("template":"%t")", "notes.txt", R"(,"fields":{"title":"T"})"),
         "error: Unsupported audio extension"},
        {"format without fields", rules(R"("template":"%t")", "x.mp3"), "error: Provide metadata fields"},
        {"format failure passes through", rules(R"("template":"%t")", "x.mp3", R"(,"fields":{})"),
         "error: Fill these fields before saving: title"},
        {"format repairs a reserved stem", rules(R"("template":"%t")", "x.mp3", R"(,"fields":{"title":"aux"})"), "_aux.mp3"},
        {"reserved stem", rules("", "aux.mp3"), "error: Name is reserved on Windows"},
        {"reserved stem before a dot", rules("", "Com1.x.mp3"), "error: Name is reserved on Windows"},
        {"ends with a dot", rules(R"("suffix":".")", "a.mp3"),
         "error: Name is empty, hidden, has unsafe characters, or starts/ends with a space or dot. Adjust the rules"},
        {"hidden", rules(R"("prefix":".")", "a.mp3"),
         "error: Name is empty, hidden, has unsafe characters, or starts/ends with a space or dot. Adjust the rules"},
        {"unsafe character", rules(R"("suffix":"?")", "a.mp3"),
         "error: Name is empty, hidden, has unsafe characters, or starts/ends with a space or dot. Adjust the rules"},
        {"over 240 bytes", rules(R"("suffix":")" + std::string(236, 'b') + "\"", "a.mp3"), "error: Filename exceeds 240 UTF-8 bytes"},
        {"at 240 bytes", rules(R"("suffix":")" + std::string(235, 'b') + "\"", "a.mp3"), "a" + std::string(235, 'b') + ".mp3"},
        {"prefix and suffix past 4096 bytes", rules(R"("prefix":")" + std::string(512, 'p') + R"(","suffix":")" +
                                                     std::string(512, 's') + R"(","find":"a","replace":")" +
                                                     std::string(400, 'x') + "\"", std::string(8, 'a') + ".mp3"),
         "error: Intermediate filename exceeds 4,096 UTF-8 bytes"},
    };
    // Sizes at the limits: "a", 235 letters and ".mp3" make exactly 240 bytes, and one more letter
    // is refused. In the last row eight matches of 400 bytes give 3200, which the replacement
    // limit allows; the prefix and suffix add 1024, and 4224 passes 4096 with a different message.
    check(cases);
}

TEST(PatternNesting, CountsEveryLevel) {
    // A group, a repeat, an alternation, a character class and a run of several items each add one
    // level, and a single literal adds none. "(a|bc)" is therefore 3: the group, the alternation
    // and the run bc. Escaped, quoted or bracketed parentheses open no group, and the lazy mark in
    // "a*?" adds nothing. Unbalanced patterns get a depth as well, which the early test needs
    // because it sees patterns before they are known to be valid.
    const struct {
        const char* pattern;
        size_t depth;
    } cases[] = {
        {"a", 0},         {"ab", 1},          {"(a)", 1},          {"(ab)", 2},         {"a*", 1},
        {"a*?", 1},       {"(a)*", 2},        {"a{2,3}", 1},       {"a{,3}", 1},        {"[a-z]", 1},
        {"[(]", 1},       {"\\(", 0},         {"a|b", 1},          {"(a|bc)", 3},       {"\\Q(((\\E", 0},
        {"[[:alpha:]]", 1}, {"\\p{Greek}+", 1}, {"((a))", 2},       {"(a", 1},           {"a)", 1},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.pattern);
        EXPECT_EQ(tagsmith::smart_names::pattern_nesting_depth(row.pattern), row.depth);
    }
}

}  // namespace
