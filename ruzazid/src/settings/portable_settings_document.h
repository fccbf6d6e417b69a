// The layout of the portable settings document: "version" 1 and one object
// per settings section, and the merge over what the file holds. The file
// itself is portable_settings_file's. Pure.
#pragma once

#include <QJsonObject>

#include "settings/general_settings.h"

namespace zarn::qtquick {

// The sections as the section readers receive them: each the document's
// member of that name when it is an object, else an empty object.
// "interface" and "lyricSelections" are read from the root.
struct ZarnPortableSettingsSections {
  QJsonObject media;
  QJsonObject application;
  QJsonObject appearance;
  QJsonObject playback;
  QJsonObject search;
  QJsonObject audio;
  QJsonObject diagnostics;
  QJsonObject recording;
  QJsonObject remote;
  QJsonObject audience;
  QJsonObject filler;
  QJsonObject statistics;
};

ZarnPortableSettingsSections readPortableSettingsSections(const QJsonObject& document);

// The sections the record writers built, in the document's order.
struct PortableSectionObjects {
  QJsonObject media;
  QJsonObject application;
  QJsonObject interface;
  QJsonObject appearance;
  QJsonObject statistics;
  QJsonObject playback;
  QJsonObject audio;
  QJsonObject search;
  QJsonObject recording;
  QJsonObject diagnostics;
  QJsonObject remote;
  QJsonObject audience;
  QJsonObject filler;
};

// "version" 1 and the thirteen sections; the general record's media and
// application members are set into those two sections, over a member of
// the same name.
QJsonObject writePortableSettingsDocument(const PortableSectionObjects& sections, const GeneralSettings& general);

// The document on disk with every member of the new one set: a section
// (a non-empty object, "lyricSelections" aside) is merged member by member,
// and within it a "...ByPlatform" object platform by platform; any other
// value is replaced whole. Members only on disk (another platform's paths,
// a section of another version, a member added by hand) stay.
QJsonObject mergeJsonObjects(const QJsonObject& base, const QJsonObject& overlay);

}  // namespace zarn::qtquick
