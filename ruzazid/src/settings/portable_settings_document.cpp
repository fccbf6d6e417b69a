/*
 * Splits the document's root object into section objects, builds a new root from them, and lays a
 * new document over an older one. Building sets the general record's members last, so they win
 * over a section's own. Merging works from the root through mergeSection, one level deeper for
 * "...ByPlatform" members. The functions work on copies, so a caller's objects stay as they were.
 */
#include "settings/portable_settings_document.h"

#include "settings/portable_members.h"

namespace zarn::qtquick {
namespace {

// The section is taken by value and the changed copy is returned. insert replaces a member that
// already has the key, which lets the second argument win.
QJsonObject withMembers(QJsonObject section, const QJsonObject& members) {
  for (auto member = members.begin(); member != members.end(); ++member) section.insert(member.key(), member.value());
  return section;
}

}  // namespace

ZarnPortableSettingsSections readPortableSettingsSections(const QJsonObject& document) {
  // A section that is absent or no object becomes an empty object, in which the typed look-ups
  // find nothing, so a section reader built on them keeps its defaults.
  ZarnPortableSettingsSections sections;
  sections.media = portableSection(document, QStringLiteral("media"));
  sections.application = portableSection(document, QStringLiteral("application"));
  sections.appearance = portableSection(document, QStringLiteral("appearance"));
  sections.playback = portableSection(document, QStringLiteral("playback"));
  sections.search = portableSection(document, QStringLiteral("search"));
  sections.audio = portableSection(document, QStringLiteral("audio"));
  sections.diagnostics = portableSection(document, QStringLiteral("diagnostics"));
  sections.recording = portableSection(document, QStringLiteral("recording"));
  sections.remote = portableSection(document, QStringLiteral("remote"));
  sections.audience = portableSection(document, QStringLiteral("audience"));
  sections.filler = portableSection(document, QStringLiteral("filler"));
  sections.statistics = portableSection(document, QStringLiteral("statistics"));
  return sections;
}

QJsonObject writePortableSettingsDocument(const PortableSectionObjects& sections, const GeneralSettings& general) {
  // QJsonObject keeps its members sorted by key, so the order of this list does not carry over to
  // the saved text.
  return QJsonObject{
      {QStringLiteral("version"), 1},
      {QStringLiteral("media"), withMembers(sections.media, writeGeneralMediaMembers(general))},
      {QStringLiteral("application"), withMembers(sections.application, writeGeneralApplicationMembers(general))},
      {QStringLiteral("interface"), sections.interface},
      {QStringLiteral("appearance"), sections.appearance},
      {QStringLiteral("statistics"), sections.statistics},
      {QStringLiteral("playback"), sections.playback},
      {QStringLiteral("audio"), sections.audio},
      {QStringLiteral("search"), sections.search},
      {QStringLiteral("recording"), sections.recording},
      {QStringLiteral("diagnostics"), sections.diagnostics},
      {QStringLiteral("remote"), sections.remote},
      {QStringLiteral("audience"), sections.audience},
      {QStringLiteral("filler"), sections.filler},
  };
}

namespace {

// One section: its members replaced one by one, a "...ByPlatform" object
// platform by platform; anything deeper is the new value whole, so what the
// operator deleted (a playlist, a colour) stays deleted.
QJsonObject mergeSection(const QJsonObject& base, const QJsonObject& overlay) {
  QJsonObject merged = base;
  for (auto member = overlay.begin(); member != overlay.end(); ++member) {
    const QJsonValue old = merged.value(member.key());
    // Both sides must be objects, otherwise the new value replaces the old. With {"linux": "/a",
    // "other": "/b"} on disk and {"linux": "/c"} new, the result is {"linux": "/c", "other":
    // "/b"}.
    if (member.key().endsWith(QLatin1String("ByPlatform")) && member.value().isObject() && old.isObject()) {
      QJsonObject platforms = old.toObject();
      const QJsonObject next = member.value().toObject();
      for (auto platform = next.begin(); platform != next.end(); ++platform)
        platforms.insert(platform.key(), platform.value());
      merged.insert(member.key(), platforms);
    } else {
      // A member missing from the overlay is never visited and so survives. To clear one, the
      // writer has to send it with an empty value rather than leave it out.
      merged.insert(member.key(), member.value());
    }
  }
  return merged;
}

}  // namespace

QJsonObject mergeJsonObjects(const QJsonObject& base, const QJsonObject& overlay) {
  QJsonObject merged = base;
  for (auto member = overlay.begin(); member != overlay.end(); ++member) {
    const QJsonValue old = merged.value(member.key());
    // An empty new object fails this test and replaces the old section whole, so {} clears it.
    // "lyricSelections" is replaced whole as well, so an entry removed from it does not come back
    // from disk. When the old value is missing or no object, there is nothing to merge and the new
    // value is set as it is.
    const bool section = member.key() != QLatin1String("lyricSelections") && member.value().isObject() &&
                         !member.value().toObject().isEmpty() && old.isObject();
    merged.insert(member.key(), section ? QJsonValue(mergeSection(old.toObject(), member.value().toObject()))
                                        : member.value());
  }
  return merged;
}

}  // namespace zarn::qtquick
