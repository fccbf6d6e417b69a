// A portable settings document from anywhere (a copied file, a hand edit)
// through every section reader: no crash, no hang, every record within its
// ranges.
#include <QByteArray>
#include <QJsonDocument>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "appearance/appearance_options.h"
#include "settings/appearance_settings.h"
#include "settings/general_settings.h"
#include "settings/interface_settings.h"
#include "settings/media_folder_settings.h"
#include "settings/portable_members.h"
#include "settings/portable_settings_document.h"

using namespace zarn::qtquick;

// The input goes through parsing, the section readers, the range checks and then the writers. A
// broken rule ends in abort, which the fuzzer records as a crash along with the input that caused
// it. Input that is not a JSON object is dropped early, since the readers work on an object.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Limits input to 1 MiB so that size alone does not make a run slow.
  if (size > 1024 * 1024) return 0;
  const QJsonDocument document =
      QJsonDocument::fromJson(QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
  if (!document.isObject()) return 0;
  const QJsonObject root = document.object();
  const ZarnPortableSettingsSections sections = readPortableSettingsSections(root);
  const QString platformKey = QString::fromLatin1(kPortablePlatformKey);

  // Reading starts from default settings, so what ends up in the result comes either from the
  // document or from the defaults.
  const MediaFolderSettings folders =
      readMediaFolderPortableSection(sections.media, platformKey, MediaFolderSettings(), isPortableAbsolutePath);
  // A media folder that is set must also be listed among the folders or the active folders.
  if (!folders.mediaFolder.isEmpty() && !folders.folders.contains(folders.mediaFolder) &&
      !folders.activeFolders.contains(folders.mediaFolder)) {
    std::abort();
  }
  const InterfaceSettings interface = readInterfacePortableSections(root, InterfaceSettings(), 2);
  // With the 2 passed above, a screen index may be 0 or 1, or -1.
  if (interface.fontSize < 11 || interface.fontSize > 26 || interface.dialogScreenIndex < -1 ||
      interface.dialogScreenIndex > 1 || interface.controlWidthScale < 0.75 || interface.controlWidthScale > 2.0) {
    std::abort();
  }
  const GeneralSettings general = readGeneralPortableSections(sections.application, sections.media, sections.search,
                                                              sections.diagnostics, sections.statistics,
                                                              GeneralSettings());
  if (general.snapshotLimit < 25 || general.snapshotLimit > 10000 || general.commonSearchCacheWordLimit < 100 ||
      general.commonSearchCacheWordLimit > 50000) {
    std::abort();
  }
  // The lists of known ids go in with the section. An unknown skin name in the document must
  // therefore not survive, which the check below confirms for the skin preset.
  const AppearanceSettings appearance = readAppearancePortableSection(
      sections.appearance, AppearanceSettings(),
      {themePresetIds(), skinPresetIds(), chromePresetIds(), chromeTrimIds(), chromeTextureIds()},
      themePresetSkinColors);
  if (appearance.chromeThickness < 1.0 || appearance.chromeThickness > 5.0 || !skinPresetIds().contains(appearance.skinPreset)) {
    std::abort();
  }
  // What was read writes back into a document of the same layout.
  PortableSectionObjects written;
  // Writes from the structures just read rather than from the raw JSON, so the writers meet
  // whatever values the readers let through.
  written.media = writeMediaFolderPortableSection(folders, platformKey, isPortableAbsolutePath);
  written.application = writeApplicationPortableSection(interface);
  written.interface = writeInterfacePortableSection(interface);
  written.appearance = writeAppearancePortableSection(appearance);
  written.statistics = writeStatisticsPortableSection(general);
  // The general settings are passed separately here, beside the section objects. The merge that
  // follows only has to finish, and its result is not used.
  const QJsonObject next = writePortableSettingsDocument(written, general);
  (void)mergeJsonObjects(root, next);
  return 0;
}
