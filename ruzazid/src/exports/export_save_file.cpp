#include "exports/export_save_file.h"

#include "library/export_destination.h"
#include "zarn/platform/durable_file.h"
#include "zarn/platform/native_path.h"

namespace zarn::qtquick {

ExportWriteResult saveExportFile(const ExportDestination& destination, const QByteArray& bytes) {
  const ResolvedExportDestination resolved =
      resolveExportDestination(destination.path, destination.mediaFolders, destination.reservedPaths);
  if (resolved.verdict != ExportDestinationVerdict::Allowed) {
    return {false, exportDestinationRefusalText(resolved.verdict)};
  }
  if (resolved.path.isEmpty()) return {false, QStringLiteral("The export folder does not exist")};
  auto path = zarn::platform::nativePathFromUtf8(resolved.path.toStdString());
  if (!path) return {false, QString::fromStdString(path.error().message())};
  // The resolved file, not the link: replacing it leaves the link naming
  // the new file, as an editor's save would.
  const auto written = zarn::platform::replaceFile(*path, std::string_view(bytes.constData(), bytes.size()));
  if (!written) return {false, QString::fromStdString(written.error().message())};
  return {true, {}};
}

}  // namespace zarn::qtquick
