// The current background-music track list kept under its playlist name.
#include "music/filler_playlists.h"
#include "state/zarn_qt_quick_operator_state.h"

namespace zarn::qtquick {

void ZarnQtQuickOperatorState::storeCurrentFillerPlaylist() {
  // The callers save and announce; the name and the table change as a pair.
  FillerStoredPlaylist stored = planStoreFillerPlaylist(fillerPlaylistName_, fillerTracks_, filler_.playlists);
  fillerPlaylistName_ = stored.name;
  filler_.playlistName = stored.name;
  filler_.playlists.swap(stored.playlists);
  fillerPlaylistNames_ = sortedFillerPlaylistNames(filler_.playlists);
}

}  // namespace zarn::qtquick
