// The ID3v1 tail decision when the leading tag is saved: admission, the
// order of refusals, and a sync that reads its fields from the draft tag.
#include <gtest/gtest.h>

#include <string>

#include "id3_test_tags.h"
#include "rich/edit_application.h"
#include "zarn/tagsmith_id3.h"

namespace {

using namespace std::string_literals;
using namespace id3test;

// Builds a tail that holds a title and nothing else. The copy has no length check, so a title must
// stay within 30 bytes or it runs into the artist field at offset 33. Code 255 in the last byte
// stands for no genre.
Bytes tailWithTitle(const std::string& title) {
    Bytes tail(128, 0);
    tail[0] = 'T';
    tail[1] = 'A';
    tail[2] = 'G';
    std::copy(title.begin(), title.end(), tail.begin() + 3);
    tail[127] = 255;
    return tail;
}

Reply review(const Bytes& tag, const Bytes& tail, const std::string& request) {
    Reply reply;
    tagsmith_secondary_review(tag.data(), tag.size(), tail.empty() ? nullptr : tail.data(), tail.size(), data(request), request.size(),
                              capture, &reply);
    // One call to the entry must give exactly one callback, for refusals as well as results.
    EXPECT_EQ(reply.calls, 1);
    return reply;
}

// Three artists spread over two frames and two year frames are there to make a sync ask for
// decisions. The s suffix keeps the NULs inside the literals, and "\3" stands apart from "2001"
// because "\32001" would be read as the octal escape \320 followed by 01.
const Bytes kTag = tagOf(4, storedFrame("TIT2", "\3Draft title"s, 4) + storedFrame("TPE1", "\3One"s, 4) +
                                storedFrame("TPE1", "\3Two\0Three"s, 4) + storedFrame("TDRC", "\3" "2001"s, 4) +
                                storedFrame("TYER", "\3" "2002"s, 4) + storedFrame("COMM", "\3eng" "desc\0Described"s, 4) +
                                storedFrame("COMM", "\1eng\xFF\xFE\0\0\xFF\xFEP\0l\0a\0i\0n\0"s, 4));

TEST(Id3SecondaryReview, AdmissionAndRefusalOrder) {
    Reply none;
    // Without a callback there is nowhere to report to, so even a null tail with length 500 passes
    // silently.
    tagsmith_secondary_review(nullptr, 0, nullptr, 500, nullptr, 0, nullptr, &none);
    EXPECT_EQ(none.calls, 0);

    const Bytes tail = tailWithTitle("Old");
    // Tag and tail are valid in every row, so each error comes from the request alone. The third
    // row has both plans and is refused for the pending conversion, while the second lacks __id3v1
    // and gets the plan error although __id3 is present.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {R"({"title":"x"})", "Secondary-tag plan required"},
        {R"({"__id3":{"version":4}})", "Secondary-tag plan required"},
        {R"({"__id3v1":{"action":"remove"},"__id3":{"version":4}})", "Save or clear ID3v2 conversion before secondary-tag review"},
        {R"({"__id3v1":"sync"})", "Secondary-tag plan must be an object"},
        {R"({"__id3v1":{"action":"preserve","fields":{}}})", "Draft review obtains fields from the actual leading tag"},
        {R"({"__id3v1":{"action":"rewrite"}})", "ID3v1 action must be preserve, sync or remove"},
    };
    for (const auto& [request, error] : cases) EXPECT_EQ(review(kTag, tail, request).error(), error) << request;

    Reply span;
    const std::string request = R"({"__id3v1":{"action":"remove"}})";
    const Bytes longTail(129, 0);
    // One byte over the 128 of a tail is enough for a refusal. The same reply serves all four
    // calls, since capture overwrites the report each time.
    tagsmith_secondary_review(kTag.data(), kTag.size(), longTail.data(), 129, data(request), request.size(), capture, &span);
    EXPECT_EQ(span.report, R"({"ok":false,"error":"Invalid secondary-tag span"})");
    tagsmith_secondary_review(nullptr, 0, nullptr, 0, data(request), request.size(), capture, &span);
    EXPECT_EQ(span.error(), "Invalid secondary-tag span");
    tagsmith_secondary_review(kTag.data(), kTag.size(), nullptr, 0, nullptr, 0, capture, &span);
    EXPECT_EQ(span.error(), "Invalid secondary-tag span");
    // The length is only claimed: kTag is far shorter, so the refusal has to come before the bytes
    // are read.
    tagsmith_secondary_review(kTag.data(), 16777227, nullptr, 0, data(request), request.size(), capture, &span);
    EXPECT_EQ(span.error(), "Invalid secondary-tag span");

    // The leading tag is read before the plan's own kind is looked at.
    const Bytes flagged = tagOf(4, storedFrame("TIT2", "\3T"s, 4, 0x0040));
    // With kTag the same request gives "Secondary-tag plan must be an object", so the frame error
    // here proves the order.
    EXPECT_EQ(review(flagged, tail, R"({"__id3v1":"sync"})").error(),
              "Flagged editable ID3 frames are unsupported; original file was preserved");
}

TEST(Id3SecondaryReview, RemoveAndPreserve) {
    auto removed = review(kTag, tailWithTitle("Old"), R"({"__id3v1":{"action":"remove"}})");
    EXPECT_EQ(removed.json()["removedBytes"], 128);
    EXPECT_TRUE(removed.output.empty());
    auto kept = review(kTag, tailWithTitle("Old"), R"({"__id3v1":{"action":"preserve"}})");
    EXPECT_EQ(kept.output, tailWithTitle("Old"));
}

TEST(Id3SecondaryReview, SyncReadsTheDraftTag) {
    auto synced = review(kTag, tailWithTitle("Old"), R"({"__id3v1":{"action":"sync"}})");
    const Value report = synced.json();
    ASSERT_EQ(report["ok"], true) << synced.report;
    // An undecided sync is still ok:true; ready:false and an empty output tell the host that there
    // is nothing to write yet.
    EXPECT_EQ(report["ready"], false) << "two artist frames and two years need a decision";
    EXPECT_TRUE(synced.output.empty());
    std::vector<std::string> fields;
    for (const auto& issue : report["issues"]) fields.push_back(issue["field"]);
    // The two COMM frames raise no issue, because the described one is not a candidate.
    EXPECT_EQ(fields, (std::vector<std::string>{"artist", "year"})) << synced.report;

    // The empty tail shows that sync can create one where none was. Each resolution answers one of
    // the two issues above.
    auto settled = review(kTag, {}, R"({"__id3v1":{"action":"sync","resolutions":{"artist":["first"],"year":["first"]}}})");
    ASSERT_EQ(settled.json()["ready"], true) << settled.report;
    ASSERT_EQ(settled.output.size(), 128u);
    // Cuts a fixed-width field at its first NUL. A full field such as the four-byte year has none,
    // and find then returns npos, which keeps the whole width.
    auto field = [&](size_t offset, size_t width) {
        std::string text(settled.output.begin() + static_cast<std::ptrdiff_t>(offset),
                         settled.output.begin() + static_cast<std::ptrdiff_t>(offset + width));
        return text.substr(0, text.find('\0'));
    };
    EXPECT_EQ(field(3, 30), "Draft title");
    EXPECT_EQ(field(33, 30), "One");
    EXPECT_EQ(field(93, 4), "2001");
    EXPECT_EQ(field(97, 28), "Plain") << "only the comment without a description feeds the tail";
}

TEST(Id3SecondaryReview, SyncWritesTheEditedTitleNotTheStoredOne) {
    const Value edit = *tagsmith::structured::JsonReader::read(R"({"title":"New title"})");
    // Checks that the edit is valid by itself. It works on a temporary tag, so nothing from here
    // reaches the review below, which gets the title through its own request.
    ASSERT_TRUE(tagsmith::rich::apply_edits(parse(kTag), edit));
    auto synced = review(kTag, {}, R"({"title":"New title","__id3v1":{"action":"sync","resolutions":{"artist":["first"],"year":["first"]}}})");
    ASSERT_EQ(synced.output.size(), 128u) << synced.report;
    // "New title" has nine characters, hence bytes 3 to 11.
    EXPECT_EQ(std::string(synced.output.begin() + 3, synced.output.begin() + 12), "New title");
}

}  // namespace
