/*
 * Encodes an event snapshot as one compact JSON document and collects, in the same pass, the
 * summaries that describe its entries and singers. The lists are split into stretches, each
 * written into its own buffer by a helper thread or the calling thread. The calling thread joins
 * them in document order and passes finished bytes to the sink as it goes. Within a stretch,
 * DocumentText supplies clean UTF-8, EntryWriter lays out the keys and JsonBytes does the
 * escaping. A partner or member out of bounds anywhere leaves an empty document.
 */
#include "recovery/event_document_writer.h"

#include <QJsonDocument>
#include <QJsonValue>

#include <array>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <system_error>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include "zarn/history.h"
#include "zarn/snapshot.h"

namespace zarn::recovery {
namespace {

constexpr quint32 kMaxMemberBytes = 536870912;
// The two list limits do not stop the writing; they only decide listsWithinBounds at the end.
constexpr int kMaxSingers = 10000;
constexpr int kMaxListEntries = 100000;

enum class EntryKind { Queue, Current, History, Singers };

// Reads "partner" or "member" slots of one entry through the snapshot.
struct SnapshotSlots {
  const zarn_event_snapshot* snapshot;
  EntryKind kind;
  // Not used for the current performance, of which there is only one.
  int index;

  bool partner(int slot, zarn_partner& out) const {
    switch (kind) {
      case EntryKind::Queue: return zarn_event_snapshot_queue_partner(snapshot, index, slot, &out) == 1;
      case EntryKind::History: return zarn_event_snapshot_history_partner(snapshot, index, slot, &out) == 1;
      case EntryKind::Current: return zarn_event_snapshot_current_partner(snapshot, slot, &out) == 1;
      case EntryKind::Singers: return false;
    }
    return false;
  }
  bool member(int which, zarn_zip_member& out) const {
    switch (kind) {
      case EntryKind::Queue: return zarn_event_snapshot_queue_archive_member(snapshot, index, which, &out) == 1;
      case EntryKind::History: return zarn_event_snapshot_history_archive_member(snapshot, index, which, &out) == 1;
      case EntryKind::Current: return zarn_event_snapshot_current_archive_member(snapshot, which, &out) == 1;
      case EntryKind::Singers: return false;
    }
    return false;
  }
};

// Partner names are cut, not refused; member names and sizes must fit, and
// all of them together stay within the snapshot bound.
bool slotsWithinBounds(const SnapshotSlots& entry, qint64& total) {
  for (int slot = 0; slot < 4; ++slot) {
    zarn_partner partner{};
    if (!entry.partner(slot, partner)) continue;
    // Measuring one byte past the limit tells a name that is too long from one that just fits,
    // without scanning the rest. A partner name of 5000 bytes measures 1025 here and is counted as
    // 1024; a member name of that length is refused below.
    const size_t length = partner.name == nullptr ? 0 : strnlen(partner.name, kMaxDocumentNameBytes + 1);
    // A partner the snapshot gives without a name refuses the whole document, not just this slot.
    if (length == 0) return false;
    total += static_cast<qint64>(std::min<size_t>(length, kMaxDocumentNameBytes));
    if (total > kMaxEventSnapshotBytes) return false;
  }
  for (int which = 0; which < 2; ++which) {
    zarn_zip_member member{};
    if (!entry.member(which, member)) continue;
    const size_t length = member.name == nullptr ? 0 : strnlen(member.name, kMaxDocumentNameBytes + 1);
    if (length < 1 || length > kMaxDocumentNameBytes || member.bytes > kMaxMemberBytes) return false;
    total += static_cast<qint64>(length);
    if (total > kMaxEventSnapshotBytes) return false;
  }
  return true;
}

// Well-formed UTF-8 that QString::fromUtf8 keeps byte for byte. Anything
// else (and a leading byte-order mark, and noncharacters) is left to Qt's
// own repair, so the document holds what it always held.
bool keptByQt(const char* text, size_t size) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text);
  // QString::fromUtf8 drops a leading byte-order mark, so such a text would not come back byte for
  // byte.
  if (size >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) return false;
  size_t at = 0;
  while (at < size) {
    // Eight ASCII bytes at a time: most of a night's text is ASCII.
    if (size - at >= 8) {
      uint64_t word;
      std::memcpy(&word, bytes + at, 8);
      // Only bytes from 0x80 up have their high bit set, so one test clears eight ASCII bytes.
      if ((word & 0x8080808080808080ull) == 0) {
        at += 8;
        continue;
      }
    }
    const unsigned char lead = bytes[at];
    if (lead < 0x80) {
      ++at;
      continue;
    }
    size_t length = 0;
    uint32_t point = 0;
    // 0xC0 and 0xC1 could only begin overlong forms, and bytes above 0xF4 would lead past
    // U+10FFFF, so none of them counts as a lead byte.
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
      point = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      point = lead & 0x0Fu;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      point = lead & 0x07u;
    } else {
      return false;
    }
    if (size - at < length) return false;
    for (size_t k = 1; k < length; ++k) {
      const unsigned char next = bytes[at + k];
      if ((next & 0xC0) != 0x80) return false;
      point = (point << 6) | (next & 0x3Fu);
    }
    // E0 80 80 decodes to 0, which is overlong for three bytes, and ED A0 80 decodes to the
    // surrogate U+D800. Both are malformed UTF-8.
    if (length == 3 && (point < 0x800 || (point >= 0xD800 && point <= 0xDFFF))) return false;
    if (length == 4 && (point < 0x10000 || point > 0x10FFFF)) return false;
    // The mask catches the last two code points of every plane: U+1FFFF masked with 0xFFFE gives
    // 0xFFFE.
    if ((point & 0xFFFEu) == 0xFFFEu || (point >= 0xFDD0 && point <= 0xFDEF)) return false;
    at += length;
  }
  return true;
}

bool asciiSpace(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// One text of the document as UTF-8: the snapshot's own bytes where Qt
// would keep them, else Qt's repaired copy.
class DocumentText {
 public:
  DocumentText() = default;
  DocumentText(const char* text, size_t size) {
    if (text == nullptr) return;
    if (keptByQt(text, size)) {
      // The text is borrowed here, not copied, so the snapshot has to outlive this object.
      data_ = text;
      size_ = size;
    } else {
      own(QString::fromUtf8(text, static_cast<qsizetype>(size)));
    }
  }
  static DocumentText of(const char* text) { return text == nullptr ? DocumentText() : DocumentText(text, strlen(text)); }
  static DocumentText ofString(const QString& text) {
    DocumentText result;
    result.own(text);
    return result;
  }

  DocumentText(const DocumentText&) = delete;
  DocumentText& operator=(const DocumentText&) = delete;
  DocumentText(DocumentText&& other) noexcept { *this = std::move(other); }
  DocumentText& operator=(DocumentText&& other) noexcept {
    owned_ = std::move(other.owned_);
    isOwned_ = other.isOwned_;
    // An owned text must point into the array that was just moved in, a borrowed one keeps the
    // snapshot's pointer. The source is not reset, so it may only be destroyed or assigned to
    // afterwards.
    data_ = isOwned_ ? owned_.constData() : other.data_;
    size_ = other.size_;
    return *this;
  }

  const char* data() const { return data_; }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  bool ascii() const {
    for (size_t i = 0; i < size_; ++i)
      if (static_cast<unsigned char>(data_[i]) >= 0x80) return false;
    return true;
  }
  QString toString() const { return QString::fromUtf8(data_, static_cast<qsizetype>(size_)); }

  // As QString::trimmed would leave it.
  DocumentText trimmed() && {
    if (size_ == 0) return std::move(*this);
    const auto first = static_cast<unsigned char>(data_[0]);
    const auto last = static_cast<unsigned char>(data_[size_ - 1]);
    // Two visible ASCII ends prove that there is nothing to trim. A non-ASCII end may belong to a
    // space such as U+00A0, so that case is decoded and left to Qt.
    if (first < 0x80 && last < 0x80 && !asciiSpace(first) && !asciiSpace(last)) return std::move(*this);
    return ofString(toString().trimmed());
  }
  bool blank() const {
    for (size_t i = 0; i < size_; ++i) {
      const auto c = static_cast<unsigned char>(data_[i]);
      // One visible ASCII character settles it. Only texts made of spaces and non-ASCII characters
      // are decoded, and an empty text counts as blank.
      if (c < 0x80 && !asciiSpace(c)) return false;
    }
    return toString().trimmed().isEmpty();
  }
  bool endsWithZip() const {
    if (size_ < 4) return false;
    const char* tail = data_ + size_ - 4;
    bool asciiTail = true;
    for (int i = 0; i < 4; ++i) asciiTail = asciiTail && static_cast<unsigned char>(tail[i]) < 0x80;
    if (!asciiTail) return toString().endsWith(QLatin1String(".zip"), Qt::CaseInsensitive);
    // Setting bit 0x20 turns a capital ASCII letter into its small one, so ".ZIP" and ".Zip" match
    // as well.
    return tail[0] == '.' && (tail[1] | 0x20) == 'z' && (tail[2] | 0x20) == 'i' && (tail[3] | 0x20) == 'p';
  }
  // For ASCII the byte count is the answer. Otherwise the two differ: an accented letter of two
  // bytes is one unit, a four-byte character is two.
  qsizetype utf16Units() const { return ascii() ? static_cast<qsizetype>(size_) : toString().size(); }

 private:
  void own(const QString& text) {
    owned_ = text.toUtf8();
    isOwned_ = true;
    data_ = owned_.constData();
    size_ = static_cast<size_t>(owned_.size());
  }

  QByteArray owned_;
  bool isOwned_ = false;
  const char* data_ = "";
  size_t size_ = 0;
};

// Names the core keeps up to 32 KiB; the document holds 1024 bytes of them.
DocumentText documentName(const char* value) {
  if (value == nullptr) return {};
  const size_t length = strnlen(value, kMaxDocumentNameBytes + 1);
  if (length <= kMaxDocumentNameBytes) return DocumentText(value, length);
  // At this point strnlen has seen 1025 bytes before any terminator, so copying that many stays
  // inside the string.
  return DocumentText::ofString(cutUtf8(QByteArray(value, kMaxDocumentNameBytes + 1), kMaxDocumentNameBytes));
}

// Has to name the same bytes as needsEscape, because text that passes the eight-byte test is
// copied without looking here.
constexpr std::array<bool, 256> kEscaped = [] {
  std::array<bool, 256> table{};
  for (int c = 0; c < 0x20; ++c) table[static_cast<size_t>(c)] = true;
  table['"'] = true;
  table['\\'] = true;
  return table;
}();

// Whether any of eight bytes is a control character, '"' or '\\'.
constexpr bool needsEscape(uint64_t word) {
  constexpr uint64_t kOnes = 0x0101010101010101ull;
  constexpr uint64_t kHigh = 0x8080808080808080ull;
  const auto hasZero = [](uint64_t v) { return ((v - kOnes) & ~v & kHigh) != 0; };
  // Taking 0x20 from a byte below it borrows and sets the high bit: 0x1F becomes 0xFF, while 0x41
  // becomes 0x21. Masking with ~word ignores bytes that had the bit already, such as UTF-8
  // sequences. A borrow reaches the next byte only from one that matches itself, so the yes or no
  // is exact. For quote and backslash, the exclusive or turns a match into zero.
  const bool control = ((word - kOnes * 0x20) & ~word & kHigh) != 0;
  return control || hasZero(word ^ (kOnes * '"')) || hasZero(word ^ (kOnes * '\\'));
}

// JSON as QJsonDocument writes it: strings escaped the same way, numbers
// that read back as the same doubles. Written through a cursor into one
// buffer that grows by doubling and is cut to size at the end.
class JsonBytes {
 public:
  // The array's size serves as the capacity and used_ is the real length, so the bytes past used_
  // mean nothing while the writer lives.
  explicit JsonBytes(QByteArray& out, qsizetype expected) : out_(out) { out_.resize(std::max<qsizetype>(expected, 4096)); }
  // Only now does the array have its true length; read it after the writer is gone, or use data()
  // and size() before.
  ~JsonBytes() { out_.truncate(static_cast<qsizetype>(used_)); }
  JsonBytes(const JsonBytes&) = delete;
  JsonBytes& operator=(const JsonBytes&) = delete;

  template <size_t N>
  JsonBytes& operator<<(const char (&literal)[N]) {
    // N counts the literal's closing zero, which must not reach the document.
    put(literal, N - 1);
    return *this;
  }
  JsonBytes& operator<<(const DocumentText& text) {
    string(text.data(), text.size());
    return *this;
  }
  JsonBytes& operator<<(int number) {
    char* at = room(16);
    // The longest 32-bit number, -2147483648, takes 11 characters, so 16 always suffice.
    used_ += static_cast<size_t>(std::to_chars(at, at + 16, number).ptr - at);
    return *this;
  }
  JsonBytes& operator<<(double number) {
    // JSON has no way to write infinity or NaN. Finite values take the shortest text that reads
    // back the same, so 1700000000000 comes out as 1.7e+12; a double needs 24 characters at most.
    if (!std::isfinite(number)) return *this << "null";
    char* at = room(32);
    used_ += static_cast<size_t>(std::to_chars(at, at + 32, number).ptr - at);
    return *this;
  }
  void raw(const char* data, size_t size) { put(data, size); }
  const char* data() const { return out_.constData(); }
  size_t size() const { return used_; }
  void raw(const char* text) { put(text, std::strlen(text)); }

 private:
  char* room(size_t wanted) {
    const auto needed = static_cast<qsizetype>(used_ + wanted);
    // Growing may move the buffer, so a pointer from room or data holds only until the next write.
    // A full 4096 bytes becomes 8192, or more if a single write needs it.
    if (needed > out_.size()) out_.resize(std::max(needed, out_.size() * 2));
    return out_.data() + used_;
  }
  void put(const char* data, size_t size) {
    std::memcpy(room(size), data, size);
    used_ += size;
  }
  void string(const char* text, size_t size) {
    static constexpr char kHex[] = "0123456789abcdef";
    // Every byte escaped at worst takes six.
    char* at = room(size * 6 + 2);
    // The worst case was reserved in one go, 62 bytes for a text of 10, so the loops below write
    // without checking the room. used_ then grows only by what was really written.
    char* const start = at;
    *at++ = '"';
    size_t i = 0;
    // Eight bytes at a time while none of them needs an escape.
    for (; size - i >= 8; i += 8) {
      uint64_t word;
      std::memcpy(&word, text + i, 8);
      // From the first group that needs an escape, the rest of the text goes byte by byte.
      if (needsEscape(word)) break;
      std::memcpy(at, &word, 8);
      at += 8;
    }
    for (; i < size; ++i) {
      const auto c = static_cast<unsigned char>(text[i]);
      if (!kEscaped[c]) {
        *at++ = static_cast<char>(c);
        continue;
      }
      *at++ = '\\';
      switch (c) {
        case '"': *at++ = '"'; break;
        case '\\': *at++ = '\\'; break;
        case '\b': *at++ = 'b'; break;
        case '\f': *at++ = 'f'; break;
        case '\n': *at++ = 'n'; break;
        case '\r': *at++ = 'r'; break;
        case '\t': *at++ = 't'; break;
        default:
          *at++ = 'u';
          *at++ = '0';
          *at++ = '0';
          *at++ = kHex[c >> 4];
          *at++ = kHex[c & 0xF];
      }
    }
    *at++ = '"';
    used_ += static_cast<size_t>(at - start);
  }

  QByteArray& out_;
  size_t used_ = 0;
};

struct SongTexts {
  DocumentText title, artist, path, provider, cdgPath;
};

template <typename View>
SongTexts songTexts(const View& view) {
  // The order follows the fields of SongTexts, which are all of one type, so a swap here would
  // compile and mix up the keys. A null text becomes an empty one.
  return {DocumentText::of(view.title), DocumentText::of(view.artist), DocumentText::of(view.path),
          DocumentText::of(view.ruzazidProvider), DocumentText::of(view.cdgPath)};
}

// One entry's song keys, partners and archive members, written in the
// document's key order and summarised for the saved-session check.
class EntryWriter {
 public:
  EntryWriter(JsonBytes& json, const SnapshotSlots& entrySlots, bool history)
      : json_(json), entrySlots_(entrySlots), summary_(emptyEntrySummary(history)) {
    summary_.facts |= ZARN_SAVED_ENTRY_OBJECT;
  }

  // The members the snapshot holds, or the ones to write in their place.
  void membersFromBase(const QJsonObject& members) { baseMembers_ = members; }

  // The calls must run in the order head, middle, provider, tail, with the caller adding id, time
  // and singer in between. The keys then come out sorted by name, as QJsonObject would keep them.
  // Members taken from the base have to be set before this call.
  void writeHead(const SongTexts& song) {
    json_ << "{";
    writeMembers();
    json_ << "\"artist\":" << song.artist << ",\"cdgPath\":" << song.cdgPath;
  }
  // Begins without a comma, because the partners may be absent; the caller writes the comma before
  // it.
  void writeMiddle(const SongTexts& song) {
    writePartners();
    json_ << "\"path\":" << song.path;
    if (!song.path.empty()) summary_.facts |= ZARN_SAVED_ENTRY_HAS_PATH;
    if (song.path.endsWithZip()) summary_.facts |= ZARN_SAVED_ENTRY_PATH_ZIP;
  }
  void writeProvider(const SongTexts& song) {
    json_ << ",\"ruzazidProvider\":" << song.provider;
    summary_.facts |= ZARN_SAVED_ENTRY_PROVIDER | ZARN_SAVED_ENTRY_PROVIDER_TEXT;
    // The cap keeps the count within 32 bits; anything this long is far past the short case below.
    summary_.providerUnits = static_cast<int32_t>(std::min<qsizetype>(song.provider.utf16Units(), 1 << 20));
    // Only short providers have their bytes kept. Three UTF-16 units take at most nine bytes of
    // UTF-8, so the limit of 12 never cuts one.
    if (summary_.providerUnits <= 3) {
      const int count = static_cast<int>(std::min<size_t>(song.provider.size(), 12));
      std::memcpy(summary_.providerBytes, song.provider.data(), static_cast<size_t>(count));
      summary_.providerByteCount = count;
    }
  }
  void writeTail(const SongTexts& song, int singerId, int songId) {
    json_ << ",\"singerId\":" << singerId << ",\"songId\":" << songId << ",\"title\":" << song.title << "}";
    summary_.singerId = singerId;
    summary_.songId = songId;
  }

  const SavedEntrySummary& summary() const { return summary_; }
  // The "archiveMembers" value written, for the current-archive facts.
  QJsonValue membersValue() const { return membersValue_; }

 private:
  void writeMembers() {
    // These members are marked as passing without another check, because the caller validates them
    // before handing them over.
    if (!baseMembers_.isEmpty()) {
      json_ << "\"archiveMembers\":";
      const QByteArray members = QJsonDocument(baseMembers_).toJson(QJsonDocument::Compact);
      json_.raw(members.constData(), static_cast<size_t>(members.size()));
      json_ << ",";
      summary_.facts |= ZARN_SAVED_ENTRY_ARCHIVE_MEMBERS | ZARN_SAVED_ENTRY_MEMBERS_PASS;
      membersValue_ = baseMembers_;
      return;
    }
    ArchiveMemberFacts facts[2];
    bool present[2] = {false, false};
    static const char* const kOpen[2] = {"\"audio\":{\"bytes\":", "\"graphics\":{\"bytes\":"};
    bool any = false;
    for (int which = 0; which < 2; ++which) {
      zarn_zip_member member{};
      if (!entrySlots_.member(which, member)) continue;
      const DocumentText name = DocumentText::of(member.name);
      // The key is opened by the first member that is present. An entry with graphics alone starts
      // with it correctly, and one with neither gets no "archiveMembers" key at all.
      json_.raw(any ? "," : "\"archiveMembers\":{");
      json_.raw(kOpen[which]);
      // Written as doubles because a CRC-32 can reach 4294967295, which is beyond the int
      // overload.
      json_ << static_cast<double>(member.bytes) << ",\"crc32\":" << static_cast<double>(member.crc32) << ",\"name\":" << name << "}";
      any = true;
      present[which] = true;
      // The name is copied, since the text it comes from ends with this turn of the loop while the
      // facts are read after it.
      facts[which] = {QByteArray(name.data(), static_cast<qsizetype>(name.size())), static_cast<double>(member.crc32),
                      static_cast<double>(member.bytes)};
    }
    if (!any) return;
    json_ << "},";
    summary_.facts |= ZARN_SAVED_ENTRY_ARCHIVE_MEMBERS;
    // One member alone never passes; it takes both, and the two are judged together.
    if (present[0] && present[1] && admitArchiveMembers(facts[0], facts[1]))
      summary_.facts |= ZARN_SAVED_ENTRY_MEMBERS_PASS;
    QJsonObject value;
    static const char* const kKeys[2] = {"audio", "graphics"};
    for (int which = 0; which < 2; ++which)
      if (present[which])
        value.insert(QLatin1String(kKeys[which]), QJsonObject{{QStringLiteral("name"), QString::fromUtf8(facts[which].name)},
                                                              {QStringLiteral("crc32"), facts[which].crc32},
                                                              {QStringLiteral("bytes"), facts[which].bytes}});
    membersValue_ = value;
  }

  void writePartners() {
    int count = 0;
    for (int slot = 0; slot < 4; ++slot) {
      zarn_partner partner{};
      if (!entrySlots_.partner(slot, partner)) continue;
      const DocumentText name = documentName(partner.name);
      json_.raw(count == 0 ? "\"partners\":[" : ",");
      json_ << "{\"singer\":" << name << ",\"singerId\":" << partner.singerId
            << "}";
      // Summaries are packed by count, not by slot: partners in slots 0 and 2 fill places 0 and 1,
      // in step with the written list.
      SavedPartnerSummary& out = summary_.partners[count];
      out.facts = ZARN_SAVED_PARTNER_OBJECT | ZARN_SAVED_PARTNER_ID_NUMBER | ZARN_SAVED_PARTNER_NAME_TEXT;
      if (!name.blank()) out.facts |= ZARN_SAVED_PARTNER_NAME_NOT_BLANK;
      out.singerId = partner.singerId;
      out.singerIdNumber = partner.singerId;
      out.nameBytes = name.size();
      ++count;
    }
    if (count == 0) return;
    json_ << "],";
    summary_.facts |= ZARN_SAVED_ENTRY_PARTNERS | ZARN_SAVED_ENTRY_PARTNERS_LIST;
    summary_.partnerCount = static_cast<uint64_t>(count);
  }

  JsonBytes& json_;
  const SnapshotSlots& entrySlots_;
  SavedEntrySummary summary_;
  QJsonObject baseMembers_;
  QJsonValue membersValue_;
};


// One stretch of the queue, the history or the singers, written on a
// thread of its own into its own bytes, and its summaries into its own
// slice of the entry list (or its own singer list); the stretches are
// joined in order.
struct ListStretch {
  EntryKind kind = EntryKind::Queue;
  int begin = 0;
  int end = 0;
  QByteArray bytes;
  SavedEntrySummary* summaries = nullptr;  // room for end - begin
  std::vector<SavedSingerSummary> singers;
  // Grows within the stretch only; the calling thread adds up the totals of all stretches against
  // the same bound.
  qint64 nameTotal = 0;
  bool withinBounds = true;
  int written = 0;
  // An exception leaving a thread's function would end the program, so it is kept here and thrown
  // again on the calling thread.
  std::exception_ptr failure;
};

// The singers of a stretch, comma-separated, without the list's brackets.
void writeSingerStretch(const zarn_event_snapshot* snapshot, const EventInput& input, ListStretch& stretch) {
  JsonBytes json(stretch.bytes, static_cast<qsizetype>(stretch.end - stretch.begin) * 90);
  stretch.singers.reserve(static_cast<size_t>(stretch.end - stretch.begin));
  for (int i = stretch.begin; i < stretch.end; ++i) {
    zarn_partner singer{};
    if (zarn_event_snapshot_singer(snapshot, i, &singer) != 1) continue;
    // The name is cut first and trimmed after, so a space left at the cut goes as well.
    const DocumentText name = documentName(singer.name).trimmed();
    const DocumentText state = DocumentText::ofString(input.singerStates.value(singer.singerId, QStringLiteral("Ready")));
    // Counted only once the snapshot has given the singer, so a skipped one leaves no stray comma.
    if (stretch.written++ > 0) json << ",";
    json << "{\"enteredAt\":" << static_cast<double>(input.singerEnteredAt.value(singer.singerId, 0))
         << ",\"id\":" << singer.singerId << ",\"name\":" << name << ",\"state\":" << state << "}";
    SavedSingerSummary summary{};
    summary.isObject = 1;
    summary.id = singer.singerId;
    summary.nameBytes = name.size();
    stretch.singers.push_back(summary);
  }
}

// The entries of a stretch, comma-separated, without the list's brackets.
void writeStretch(const zarn_event_snapshot* snapshot, const EventInput& input, ListStretch& stretch) {
  if (stretch.kind == EntryKind::Singers) return writeSingerStretch(snapshot, input, stretch);
  // About 230 bytes an entry at the largest night.
  JsonBytes json(stretch.bytes, static_cast<qsizetype>(stretch.end - stretch.begin) * 260);
  const auto write = [&](const auto& view, int i, bool history) {
    const SnapshotSlots entrySlots{snapshot, stretch.kind, i};
    // Checked before the first byte of the entry is written, so a refusal never leaves half an
    // entry in the buffer.
    if (!slotsWithinBounds(entrySlots, stretch.nameTotal)) return false;
    const SongTexts song = songTexts(view);
    if (stretch.written++ > 0) json << ",";
    EntryWriter entry(json, entrySlots, history);
    entry.writeHead(song);
    json << ",\"id\":" << view.entryId << ",";
    entry.writeMiddle(song);
    // The play time is part of the history view, but the queue time comes from the input's own map
    // by entry id, with 0 where it is unknown.
    if constexpr (std::is_same_v<std::decay_t<decltype(view)>, zarn_history_view>)
      json << ",\"playedAt\":" << view.playedAt;
    else
      json << ",\"queuedAt\":" << static_cast<double>(input.queuedAt.value(view.entryId, 0));
    entry.writeProvider(song);
    json << ",\"singer\":" << documentName(view.singerName);
    entry.writeTail(song, view.singerId, view.songId);
    // written already includes this entry, hence the minus one. Skipped entries make no hole
    // inside the slice; the unused places gather at its end and are closed up after all stretches
    // are joined.
    stretch.summaries[stretch.written - 1] = entry.summary();
    return true;
  };
  // Ends at the first entry out of bounds. One the snapshot does not give is merely skipped and
  // leaves withinBounds true.
  for (int i = stretch.begin; i < stretch.end && stretch.withinBounds; ++i) {
    if (stretch.kind == EntryKind::History) {
      zarn_history_view view{};
      if (zarn_event_snapshot_history_entry(snapshot, i, &view) == 1) stretch.withinBounds = write(view, i, true);
    } else {
      zarn_performance_view view{};
      if (zarn_event_snapshot_queue_entry(snapshot, i, &view) == 1) stretch.withinBounds = write(view, i, false);
    }
  }
}

// Stretches of at most this many entries; a big night's are written by up
// to four helper threads at once, a small one's on the calling thread.
// Short stretches let the first bytes go out early.
constexpr int kStretchEntries = 2048;
constexpr unsigned kMaxHelperThreads = 4;

// The queue's stretches, the history's, then the singers' (the current
// performance goes between the history and the singers).
// `summaries` has room for the queue's entries, then the history's.
std::vector<ListStretch> planStretches(int queueCount, int historyCount, int singerCount, SavedEntrySummary* summaries) {
  std::vector<ListStretch> stretches;
  // A queue of 5000 becomes the stretches 0 to 2048, 2048 to 4096 and 4096 to 5000. An empty list
  // yields none, which the joining code has to allow for.
  for (const auto& [kind, count] : {std::pair{EntryKind::Queue, queueCount}, std::pair{EntryKind::History, historyCount},
                                    std::pair{EntryKind::Singers, singerCount}})
    for (int begin = 0; begin < count; begin += kStretchEntries) {
      ListStretch& stretch = stretches.emplace_back();
      stretch.kind = kind;
      stretch.begin = begin;
      stretch.end = std::min(count, begin + kStretchEntries);
      // History summaries start behind all the queue's places: with 5000 queue entries, the
      // history stretch beginning at 2048 writes from place 7048. The slices never overlap, so the
      // threads need no lock.
      if (kind != EntryKind::Singers)
        stretch.summaries = summaries + (kind == EntryKind::History ? queueCount : 0) + begin;
    }
  return stretches;
}

// Helpers encode the stretches in order of a shared counter; the calling
// thread hands each one to `take` in document order as soon as it is done,
// and encodes the next itself when no helper has taken it yet.
template <typename Take>
void encodeStretches(const zarn_event_snapshot* snapshot, const EventInput& input, std::vector<ListStretch>& stretches,
                     Take&& take) {
  const size_t count = stretches.size();
  // The closing parentheses set every flag to false; each turns true once, when its stretch is
  // finished or has failed.
  std::unique_ptr<std::atomic<bool>[]> done(new std::atomic<bool>[count]());
  std::atomic<size_t> next{0};
  const auto encode = [&](size_t n) {
    try {
      writeStretch(snapshot, input, stretches[n]);
    } catch (...) {
      stretches[n].failure = std::current_exception();
    }
    // The release pairs with the acquiring wait below, so the calling thread sees all the bytes
    // and summaries written before the flag.
    done[n].store(true, std::memory_order_release);
    done[n].notify_one();
  };
  const auto help = [&] {
    // Each fetch claims one stretch for good, so no two threads encode the same one.
    for (size_t n = next++; n < count; n = next++) encode(n);
  };
  // Fewer than four stretches start no helper. Ten stretches on a machine with two hardware
  // threads start two, and on one with eight they start four.
  const unsigned helpers =
      count < 4 ? 0u
                : std::min<unsigned>({kMaxHelperThreads, std::max(1u, std::thread::hardware_concurrency()),
                                      static_cast<unsigned>(count - 1)});
  // Joined before `done` and `next` go, on every way out.
  std::vector<std::jthread> threads;
  for (unsigned n = 0; n < helpers; ++n) {
    try {
      threads.emplace_back(help);
    } catch (const std::system_error&) {
      break;  // no thread to be had: the calling thread writes the rest
    }
  }
  for (size_t n = 0; n < count; ++n) {
    size_t unclaimed = n;
    // Succeeds only if the counter still stands at n, meaning nobody has claimed this stretch.
    // Otherwise a helper has it, and the calling thread waits for its flag.
    if (next.compare_exchange_strong(unclaimed, n + 1))
      encode(n);
    else
      done[n].wait(false, std::memory_order_acquire);
    if (stretches[n].failure) {
      // Moving the counter to the end stops the helpers after the stretch in hand, so the joins
      // during the throw do not wait for the whole night.
      next = count;
      std::rethrow_exception(stretches[n].failure);
    }
    take(stretches[n]);
  }
}

}  // namespace

EncodedEvent encodeEventDocument(const EventInput& input, const DocumentSink& sink) {
  EncodedEvent encoded;
  const zarn_event_snapshot* snapshot = input.snapshot.get();
  if (snapshot == nullptr) return encoded;
  const int singerCount = static_cast<int>(zarn_event_snapshot_singer_count(snapshot));
  const int queueCount = static_cast<int>(zarn_event_snapshot_queue_count(snapshot));
  const int historyCount = static_cast<int>(zarn_event_snapshot_history_count(snapshot));
  zarn_performance_view current{};
  const bool hasCurrent = zarn_event_snapshot_current(snapshot, &current) == 1;

  QJsonObject base = input.base;
  // These four keys are written from the snapshot below; left in the base they would appear twice.
  for (const char* key : {"current", "history", "queue", "singers"}) base.remove(QLatin1String(key));
  const QByteArray head = QJsonDocument(base).toJson(QJsonDocument::Compact);

  // Partners and members are checked entry by entry as they are written;
  // one out of bounds, or all of them together past the bound, leaves no
  // document at all (whatever went to the sink is then not a document).
  EventSummaries& summaries = encoded.summaries;
  std::vector<SavedEntrySummary>& entries = summaries.entries;
  // The stretches hold pointers into this vector. Sizing it before they are planned, with one
  // place to spare for the current performance, keeps it from moving later.
  entries.reserve(static_cast<size_t>(queueCount + historyCount + 1));  // the current one too
  entries.resize(static_cast<size_t>(queueCount + historyCount));
  summaries.singers.reserve(static_cast<size_t>(singerCount));
  std::vector<ListStretch> stretches = planStretches(queueCount, historyCount, singerCount, entries.data());
  bool withinBounds = true;
  std::optional<SavedEntrySummary> currentSummary;
  QJsonObject currentForFacts;
  {
    // The writer lives in a block of its own, because encoded.bytes gets its true length only when
    // the writer ends.
    JsonBytes json(encoded.bytes, head.size() + 4096 + static_cast<qsizetype>(singerCount) * 90 +
                                      static_cast<qsizetype>(queueCount + historyCount) * 260);
    size_t emitted = 0;
    const auto flush = [&] {
      // Sends only what was added since the last call and fetches the pointer anew, as the buffer
      // may have moved. Once a bound is broken, nothing more goes out.
      if (sink && withinBounds && json.size() > emitted) sink(json.data() + emitted, json.size() - emitted);
      emitted = json.size();
    };
    // The closing brace is left off so that the lists can follow: {"a":1} becomes {"a":1 and then
    // a comma. An empty base leaves a lone brace, which takes none.
    json.raw(head.constData(), static_cast<size_t>(head.size() - 1));
    if (!base.isEmpty()) json << ",";
    json.raw("\"queue\":[");
    flush();

    qint64 nameTotal = 0;
    // The lists in the order the saved-session check reads their entries:
    // the queue, the history, then the current performance; the singers
    // close the document.
    EntryKind section = EntryKind::Queue;
    const auto writeCurrent = [&] {
      // A stretch checks only its own names, so several that each fit may still exceed the bound
      // together. That sum is tested here, before the current performance adds its share.
      if (!withinBounds || nameTotal > kMaxEventSnapshotBytes ||
          (hasCurrent && !slotsWithinBounds({snapshot, EntryKind::Current, 0}, nameTotal))) {
        withinBounds = false;
        return;
      }
      json << "],\"current\":";
      const QJsonObject archive = base.value(QStringLiteral("currentArchive")).toObject();
      if (hasCurrent) {
        const SongTexts song = songTexts(current);
        const SnapshotSlots entrySlots{snapshot, EntryKind::Current, 0};
        EntryWriter entry(json, entrySlots, false);
        const QJsonValue archivePath = archive.value(QStringLiteral("path"));
        // The base's archive members are used only if they belong to the very path now playing and
        // pass validation; otherwise the snapshot's own are written.
        if (!archive.isEmpty() && archivePath.isString() && archivePath.toString() == song.path.toString() &&
            validateArchiveMembers(archive.value(QStringLiteral("members"))))
          entry.membersFromBase(archive.value(QStringLiteral("members")).toObject());
        entry.writeHead(song);
        json << ",";
        entry.writeMiddle(song);
        entry.writeProvider(song);
        entry.writeTail(song, current.singerId, current.songId);
        currentSummary = entry.summary();
        currentForFacts.insert(QStringLiteral("path"), song.path.toString());
        if (entry.membersValue().isObject())
          currentForFacts.insert(QStringLiteral("archiveMembers"), entry.membersValue());
      } else {
        // The key is written even when nothing is playing, with an empty object and no summary.
        json << "{}";
      }
      json << ",\"singers\":[";
    };
    const auto advanceTo = [&](EntryKind kind) {
      // The two tests run in this order so that one call can cross both borders. With an empty
      // queue and history, the first singer stretch still gets both lists closed and the current
      // performance written between them.
      if (section == EntryKind::Queue && kind != EntryKind::Queue) {
        json.raw("],\"history\":[");
        section = EntryKind::History;
      }
      if (section == EntryKind::History && kind == EntryKind::Singers) {
        writeCurrent();
        section = EntryKind::Singers;
      }
    };
    encodeStretches(snapshot, input, stretches, [&](ListStretch& stretch) {
      nameTotal += stretch.nameTotal;
      withinBounds = withinBounds && stretch.withinBounds;
      advanceTo(stretch.kind);
      // Later stretches are still encoded and arrive here, but nothing of them is joined.
      if (!withinBounds) return;
      if (stretch.written > 0) {
        int& written = stretch.kind == EntryKind::Queue     ? encoded.queue
                       : stretch.kind == EntryKind::History ? encoded.history
                                                            : encoded.singers;
        if (written > 0) json << ",";
        json.raw(stretch.bytes.constData(), static_cast<size_t>(stretch.bytes.size()));
        written += stretch.written;
        summaries.singers.insert(summaries.singers.end(), stretch.singers.begin(), stretch.singers.end());
      }
      // Each stretch's memory is given back once joined, so a big night is not held twice until
      // the end.
      stretch.bytes = QByteArray();
      stretch.singers = {};
      flush();
    });
    // Needed when there are no singers, since no stretch then led past the history. After a singer
    // stretch it does nothing.
    advanceTo(EntryKind::Singers);
    json << "]}";
    flush();
  }
  if (!withinBounds) {
    encoded.bytes.clear();
    encoded.queue = encoded.history = encoded.singers = 0;
    summaries.singers.clear();
    return encoded;
  }

  // Entries the snapshot could not give leave gaps: close them up.
  size_t summaryCount = 0;
  for (const ListStretch& stretch : stretches) {
    if (stretch.kind == EntryKind::Singers) continue;
    // If a stretch of 2048 places wrote 2000, the next one moves down by 48. The ranges may
    // overlap, hence memmove, and copying raw bytes requires the summary to stay trivially
    // copyable.
    if (stretch.summaries != entries.data() + summaryCount)
      std::memmove(entries.data() + summaryCount, stretch.summaries, sizeof(SavedEntrySummary) * stretch.written);
    summaryCount += static_cast<size_t>(stretch.written);
  }
  entries.resize(summaryCount);
  // The current performance comes last, after the queue and the history, matching the order in the
  // document.
  if (currentSummary) entries.push_back(*currentSummary);

  encoded.hasCurrent = hasCurrent;
  // A list over its limit is only reported; the document keeps all its entries.
  summaries.listsWithinBounds =
      encoded.singers <= kMaxSingers && encoded.queue <= kMaxListEntries && encoded.history <= kMaxListEntries;

  SavedSessionHeader& header = summaries.header;
  header.schemaVersion = documentSchemaVersion(base);
  // A small stand-alone object holds just the archive and the current entry's path and members, so
  // the finished bytes are not parsed again for these facts.
  QJsonObject factsDocument;
  if (base.contains(QStringLiteral("currentArchive")))
    factsDocument.insert(QStringLiteral("currentArchive"), base.value(QStringLiteral("currentArchive")));
  factsDocument.insert(QStringLiteral("current"), currentForFacts);
  header.archiveFacts = currentArchiveFacts(factsDocument);
  header.mediaFolderBytes = static_cast<uint64_t>(base.value(QStringLiteral("mediaFolder")).toString().toUtf8().size());
  header.queueCount = static_cast<uint64_t>(encoded.queue);
  header.historyCount = static_cast<uint64_t>(encoded.history);
  return encoded;
}

QJsonObject buildEventDocument(const EventInput& input) {
  const EncodedEvent encoded = encodeEventDocument(input);
  // Covers both a null snapshot and a broken bound; a written document always has at least its
  // four lists' keys.
  if (encoded.bytes.isEmpty()) return {};
  return QJsonDocument::fromJson(encoded.bytes).object();
}

}  // namespace zarn::recovery
