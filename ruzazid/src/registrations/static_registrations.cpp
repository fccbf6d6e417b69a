#include "registrations/static_registrations.h"

#include <QtPlugin>

#include "audience/zarn_youtube_cart_view.h"
#include "audio/track_effects.h"
#include "social/social_platforms.h"

// The engine finds the module's types through this plugin when a document imports Zarn.Lyrics.
Q_IMPORT_PLUGIN(Zarn_LyricsPlugin)

// Resource initialisers must be named at global scope.
static void keepSessionVaultDocument() { Q_INIT_RESOURCE(ruzazid_vault); }

namespace zarn::qtquick {

void keepStaticRegistrations() {
  // The tables are built by their own initialisers; referring to them keeps them linked.
  keepSessionVaultDocument();
  static_cast<void>(socialPlatforms());
  static_cast<void>(audio::musicEffectControls());
  registerYouTubeCartViewType();
}

}  // namespace zarn::qtquick
