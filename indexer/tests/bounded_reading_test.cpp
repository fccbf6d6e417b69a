/*
 * Checks the limits the index store puts on what it reads: the shared memory budget, whole-file
 * and line-by-line reading, the escaping of fields and the resolving of stored paths. Most tests
 * run a table of cases through one function and compare both the value and the exact error text,
 * so a changed message fails here too. The file tests work on real entries in a temporary folder,
 * which goes away with the test. The budget test measures against the process-wide count it finds
 * at the start.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "index_fixture.h"
#include "store/admission_budget.h"
#include "store/index_file.h"
#include "store/index_field.h"
#include "store/index_path.h"
#include "store/rejection_record.h"

namespace zarn::indexer {
namespace {

using testing::TemporaryFolder;
using testing::writeFile;

constexpr uint64_t kGiB = 1073741824;

TEST(AdmissionBudgetTest, SharesTheProcessLimitAndGivesBackWhenItEnds) {
    // The count is shared by the whole process, so the expectations are relative to this value
    // rather than to zero.
    const uint64_t before = AdmissionBudget::processCharged();
    AdmissionBudget second;
    {
        AdmissionBudget first;
        ASSERT_TRUE(first.charge(kGiB * 3 / 4).ok());
        ASSERT_TRUE(second.charge(kGiB * 3 / 4).ok());
        EXPECT_EQ(AdmissionBudget::processCharged(), before + kGiB * 3 / 2);

        AdmissionBudget third;
        threadRejectionRecord().outcome = 0;
        // Two budgets already hold 1.5 GiB together; this charge would bring the process to 2.25
        // GiB. It is refused although the third budget is empty and 0.75 GiB is within what one
        // budget may hold.
        IndexStatus refused = third.charge(kGiB * 3 / 4);
        ASSERT_FALSE(refused.ok());
        EXPECT_EQ(refused.error(), "index resource admission exceeded");
        // The outcome was set to 0 just before, so a 5 (kOutcomeAdmissionExceeded) must come from
        // the refused charge.
        EXPECT_EQ(threadRejectionRecord().outcome, 5u);
        // A refused charge leaves both its own budget and the process count as they were.
        EXPECT_EQ(third.charged(), 0u);
        EXPECT_EQ(AdmissionBudget::processCharged(), before + kGiB * 3 / 2);
    }
    // The end of the block destroyed the first budget, so the same charge now fits: 0.75 GiB from
    // the second plus 0.75 GiB here.
    AdmissionBudget third;
    EXPECT_TRUE(third.charge(kGiB * 3 / 4).ok());
    // One budget alone stops at 1 GiB, and an overflowing charge is refused.
    EXPECT_FALSE(second.charge(kGiB / 4 + 1).ok());
    // This brings the second budget to exactly 1 GiB, which is allowed. It also shows that the
    // refused charge before it, one byte larger, added nothing.
    EXPECT_TRUE(second.charge(kGiB / 4).ok());
    AdmissionBudget fourth;
    // Added to the amount already held, this would wrap round to a small number that looks as if
    // it were under the limit.
    EXPECT_FALSE(fourth.charge(UINT64_MAX).ok());
}

TEST(BoundedReadTest, RefusesLinksFoldersFifosAndOversizedFiles) {
    TemporaryFolder folder;
    const auto file = folder.path() / "ten";
    writeFile(file, "0123456789");
    std::filesystem::create_symlink(file, folder.path() / "link");
    std::filesystem::create_directory(folder.path() / "dir");
    // Nothing ever opens the other end of this fifo, so a reader that opened it in the ordinary
    // blocking way would hang the test.
    ASSERT_EQ(::mkfifo((folder.path() / "fifo").c_str(), 0600), 0);
    struct Case {
        const char* name;
        std::string entry;
        uint64_t limit;
        const char* error;  // nullptr: read
    };
    const Case cases[] = {
        {"exactly at the limit", "ten", 10, nullptr},
        {"one byte over", "ten", 9, "index resource admission exceeded"},
        {"symbolic link to a small file", "link", 100, "index resource admission exceeded"},
        {"directory", "dir", 100, "index resource admission exceeded"},
        {"fifo", "fifo", 100, "index resource admission exceeded"},
        {"missing", "none", 100, "No such file or directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new budget for each case lets the charge be checked as an absolute number.
        AdmissionBudget budget;
        IndexResult<std::string> bytes = read_bounded_bytes(folder.path() / c.entry, c.limit, budget);
        if (c.error) {
            ASSERT_FALSE(bytes.ok());
            EXPECT_EQ(bytes.error(), c.error);
            // A failed read must not keep any of the budget.
            EXPECT_EQ(budget.charged(), 0u);
        } else {
            ASSERT_TRUE(bytes.ok()) << bytes.error();
            EXPECT_EQ(*bytes, "0123456789");
            // Ten bytes of content cost 11, one more than the file holds.
            EXPECT_EQ(budget.charged(), 11u);
        }
    }
    writeFile(folder.path() / "bad.txt", "ok\xC3(");
    IndexResult<std::string> text = read_bounded_text(folder.path() / "bad.txt", 100);
    ASSERT_FALSE(text.ok());
    // 0xC3 opens a two-byte sequence but "(" cannot continue it, so the fault is reported at
    // offset 2, where the sequence starts, not at 3.
    EXPECT_EQ(text.error(), "invalid utf-8 sequence at byte 2");
}

TEST(ReadLinesTest, KeepsLineAndFileLimitsAndStripsOneTerminator) {
    TemporaryFolder folder;
    struct Case {
        const char* name;
        std::string content;
        uint64_t lineLimit;
        uint64_t fileLimit;
        std::vector<std::string> lines;
        const char* error;
    };
    // The terminator does not count towards the line limit, so "abcd" with CRLF passes a limit of
    // 4. It does count towards the file limit: "abc" with its newline is 4 bytes and fails a limit
    // of 3. A last line without a newline is still delivered.
    const Case cases[] = {
        {"line at the limit with CRLF", "abcd\r\nxy", 4, 100, {"abcd", "xy"}, nullptr},
        {"one byte over the line limit", "abcde\r\n", 4, 100, {}, "index resource admission exceeded"},
        {"long line is never split", std::string(50, 'a') + "\n", 4, 100, {}, "index resource admission exceeded"},
        {"only one carriage return goes", "a\r\r\n", 4, 100, {"a\r"}, nullptr},
        {"blank lines are lines", "\n\nz", 4, 100, {"", "", "z"}, nullptr},
        {"not UTF-8", "ok\n\xFF\n", 4, 100, {"ok"}, "stream did not contain valid UTF-8"},
        {"file over its limit", "abc\n", 4, 3, {}, "index resource admission exceeded"},
        {"empty file", "", 4, 100, {}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = folder.path() / "lines";
        writeFile(path, c.content);
        std::vector<std::string> seen;
        IndexStatus status = read_lines(path, c.lineLimit, c.fileLimit, [&](std::string_view line) {
            // Each line is copied, so the list does not depend on how long the reader keeps its
            // bytes.
            seen.emplace_back(line);
            return succeeded();
        });
        // Compared before the error because lines ahead of a fault are still delivered: the case
        // that is not UTF-8 hands over "ok" and then fails.
        EXPECT_EQ(seen, c.lines);
        if (c.error) {
            ASSERT_FALSE(status.ok());
            EXPECT_EQ(status.error(), c.error);
        } else {
            EXPECT_TRUE(status.ok()) << status.error();
        }
    }
    const auto path = folder.path() / "three";
    writeFile(path, "1\n2\n3\n");
    int calls = 0;
    // The return type is spelled out because the two returns have different types, which a lambda
    // cannot deduce.
    IndexStatus stopped = read_lines(path, 10, 100, [&](std::string_view line) -> IndexStatus {
        ++calls;
        if (line == "2") return IndexError{"handler says no"};
        return succeeded();
    });
    // The handler's error ends the reading at once: "3" is never delivered, and the text comes
    // back unchanged.
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(stopped.error(), "handler says no");
}

TEST(IndexFieldTest, LimitsEscapingAndUnescaping) {
    EXPECT_TRUE(check_field(std::string(32768, 'a')).ok());
    EXPECT_EQ(check_field(std::string(32769, 'a')).error(), "index resource admission exceeded");
    // The length is given because a plain literal would end at the NUL.
    EXPECT_EQ(check_field(std::string("a\0b", 3)).error(), "index field contains NUL");
    const std::string tabs = std::string(13000, '\t') + std::string(7000, 'x');
    // The limit applies to the escaped form: 13000 tabs take two bytes each, and with 7000 plain
    // bytes that makes 33000, over 32768, though the raw text has only 20000.
    EXPECT_EQ(escaped_field_length(tabs).error(), "index resource admission exceeded");
    // The tab and the backslash take two bytes each, "a" and "b" one each.
    EXPECT_EQ(escaped_field_length("a\tb\\").value(), 6u);

    struct Case {
        std::string stored;
        std::string read;
    };
    // An unknown escape and a lone backslash at the end are kept as they stand. A doubled
    // backslash is consumed as a pair, so the "t" after it stays a letter and does not become a
    // tab.
    const Case cases[] = {
        {"\\t\\n\\r\\\\", "\t\n\r\\"}, {"\\q", "\\q"}, {"end\\", "end\\"}, {"\\\\t", "\\t"}, {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(unescape_field(c.stored), c.read) << c.stored;
    const std::string awkward = "tab\there\nline\rret\\slash\\x";
    EXPECT_EQ(escape_field(awkward), "tab\\there\\nline\\rret\\\\slash\\\\x");
    EXPECT_EQ(unescape_field(escape_field(awkward)), awkward);
}

TEST(ResolveIndexPathTest, ResolvesLexically) {
    struct Case {
        const char* base;
        const char* text;
        const char* resolved;
    };
    // The second ".." of "../../a.mp3" survives after the relative base "media" but vanishes at
    // the root. Trailing slashes mark results that name a folder, and "..x" is an ordinary name,
    // not a parent step.
    const Case cases[] = {
        {"/Media", "Pop/../Rock/./a.mp3", "/Media/Rock/a.mp3"},
        {"/Media", "/x/y.cdg", "/x/y.cdg"},
        {"media", "../../a.mp3", "../a.mp3"},
        {"/Media", "", ""},
        {"/", "../../a.mp3", "/a.mp3"},
        {"/Media", "Pop/", "/Media/Pop/"},
        {"/Media", "Pop/.", "/Media/Pop/"},
        {"/Media/x", "..", "/Media/"},
        {"media", "..", "."},
        {"/Media", "a\\b.mp3", "/Media/a\\b.mp3"},
        {"/Media//deep/", "a//b.mp3", "/Media/deep/a/b.mp3"},
        {"/Media", "Rock/a.mp3", "/Media/Rock/a.mp3"},
        {"", "a.mp3", "a.mp3"},
        {"/", "a.mp3", "/a.mp3"},
        {"/Media/./x", "a.mp3", "/Media/x/a.mp3"},
        {"/Media", "/", "/"},
        {"/Media", ".hidden/..x", "/Media/.hidden/..x"},
    };
    for (const Case& c : cases) {
        IndexResult<std::string> resolved = resolve_index_path(c.base, c.text);
        ASSERT_TRUE(resolved.ok()) << c.text;
        EXPECT_EQ(*resolved, c.resolved) << c.base << " + " << c.text;
    }
    EXPECT_EQ(resolve_index_path("/Media", "bad\xFF.mp3").error(), "index path is not UTF-8");
    EXPECT_EQ(resolve_index_path("/Media", std::string("a\0b", 3)).error(), "index field contains NUL");
}

}  // namespace
}  // namespace zarn::indexer
