// How GCF spells one scalar, a key or a count, shared by the writer and the
// reader so that the two can never disagree about quoting.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "failure/outcome.h"
#include "structured/value.h"

namespace tagsmith::gcf {

using structured::Value;

// ^-?(?:0|[1-9][0-9]*)(?:\.[0-9]+)?(?:[eE][+-]?[0-9]+)?$ : reads as a number.
bool matchesNumber(std::string_view text);
// ^[+-]\.?[0-9]|^\.[0-9]|^0[0-9] : looks like a number.
bool looksNumeric(std::string_view text);
// \[[^\]]*\]\s*: somewhere in the text: a bracketed count and a colon.
bool containsCountColon(std::string_view text);
// ^[a-zA-Z_][a-zA-Z0-9_]*$
bool isBareIdentifier(std::string_view text);

// A string that a reader could not take back verbatim when written bare.
bool stringNeedsQuotes(std::string_view text);

void appendQuoted(std::string& out, std::string_view text);
void appendString(std::string& out, std::string_view text);
void appendKey(std::string& out, std::string_view name);
void appendDouble(std::string& out, double value);
// The scalar's text; numbers must already be known to be writable.
void appendScalar(std::string& out, const Value& scalar);
// The text of a constant column declaration: also quotes a "}".
void appendConstant(std::string& out, const Value& scalar);

std::string outOfRangeMessage(std::string_view numberText);

// A quoted string at the start of text; `end` receives the offset after the
// closing quote.
Outcome<std::string> readQuoted(std::string_view text, size_t& end);

enum class ScalarPlace { Member, ListItem, ScalarList, TableCell };
Outcome<Value> readScalar(std::string_view text, ScalarPlace place);

}  // namespace tagsmith::gcf
