// The operator interface's fixed layout metrics and the operations that
// fit windows to their screen, published to every document as `layout`.
// No state: the values never change and the operations act only on the
// window they are given. Interface thread.
#pragma once

#include <QObject>
#include <QRect>

namespace zarn::qtquick {

// Each metric is a pair: a property line that documents can bind to and a getter below with the
// same name and type. The properties are CONSTANT and have no change signal, so a getter must keep
// returning the same value for the life of the object; a binding would not notice a change. The
// window operations take a plain QObject because that is how a document hands over its window, and
// they check the type themselves.
class ZarnQtQuickLayoutModel : public QObject {
  Q_OBJECT
  Q_PROPERTY(qreal standardDialogWindowScale READ standardDialogWindowScale CONSTANT)
  Q_PROPERTY(int standardDialogMinWidth READ standardDialogMinWidth CONSTANT)
  Q_PROPERTY(int standardDialogMinHeight READ standardDialogMinHeight CONSTANT)
  Q_PROPERTY(qreal higMacDefaultTextPointSize READ higMacDefaultTextPointSize CONSTANT)
  Q_PROPERTY(qreal higMacMinimumTextPointSize READ higMacMinimumTextPointSize CONSTANT)
  Q_PROPERTY(qreal higMacDefaultControlSize READ higMacDefaultControlSize CONSTANT)
  Q_PROPERTY(qreal higMacMinimumControlSize READ higMacMinimumControlSize CONSTANT)
  Q_PROPERTY(qreal higFocusedTaskDialogTextEmWidth READ higFocusedTaskDialogTextEmWidth CONSTANT)
  Q_PROPERTY(qreal higComfortableDialogTextEmWidth READ higComfortableDialogTextEmWidth CONSTANT)
  Q_PROPERTY(qreal higDataDialogTextEmWidth READ higDataDialogTextEmWidth CONSTANT)
  Q_PROPERTY(int operatorMinWidth READ operatorMinWidth CONSTANT)
  Q_PROPERTY(int operatorMinHeight READ operatorMinHeight CONSTANT)
  Q_PROPERTY(int defaultWidth READ defaultWidth CONSTANT)
  Q_PROPERTY(int defaultHeight READ defaultHeight CONSTANT)
  Q_PROPERTY(int audienceWindowMinWidth READ audienceWindowMinWidth CONSTANT)
  Q_PROPERTY(int audienceWindowMinHeight READ audienceWindowMinHeight CONSTANT)
  Q_PROPERTY(int audienceWindowedFallbackWidth READ audienceWindowedFallbackWidth CONSTANT)
  Q_PROPERTY(int audienceWindowedFallbackHeight READ audienceWindowedFallbackHeight CONSTANT)
  Q_PROPERTY(qreal grid READ grid CONSTANT)
  Q_PROPERTY(qreal columnPadding READ columnPadding CONSTANT)
  Q_PROPERTY(qreal compactPadding READ compactPadding CONSTANT)
  Q_PROPERTY(qreal topTransportGapBefore READ topTransportGapBefore CONSTANT)
  Q_PROPERTY(qreal topTransportCardHeight READ topTransportCardHeight CONSTANT)
  Q_PROPERTY(qreal nativeMenuBarHeight READ nativeMenuBarHeight CONSTANT)
  Q_PROPERTY(qreal workspaceGapBefore READ workspaceGapBefore CONSTANT)
  Q_PROPERTY(qreal workspaceDividerThickness READ workspaceDividerThickness CONSTANT)
  Q_PROPERTY(qreal bottomStatusStripHeight READ bottomStatusStripHeight CONSTANT)
  Q_PROPERTY(qreal remoteFooterMinimumHeight READ remoteFooterMinimumHeight CONSTANT)
  Q_PROPERTY(qreal audienceContentPadding READ audienceContentPadding CONSTANT)
  Q_PROPERTY(qreal audienceTitleHeight READ audienceTitleHeight CONSTANT)
  Q_PROPERTY(qreal audienceSongHeight READ audienceSongHeight CONSTANT)
  Q_PROPERTY(qreal audienceUpNextHeight READ audienceUpNextHeight CONSTANT)
  Q_PROPERTY(qreal audienceUpNextHorizontalPadding READ audienceUpNextHorizontalPadding CONSTANT)
  Q_PROPERTY(qreal singerColumnMinWidth READ singerColumnMinWidth CONSTANT)
  Q_PROPERTY(qreal singerColumnDefaultWidth READ singerColumnDefaultWidth CONSTANT)
  Q_PROPERTY(qreal singerColumnMaxWidth READ singerColumnMaxWidth CONSTANT)
  Q_PROPERTY(qreal queueColumnMinWidth READ queueColumnMinWidth CONSTANT)
  Q_PROPERTY(qreal queueColumnWeight READ queueColumnWeight CONSTANT)
  Q_PROPERTY(qreal playbackColumnMinWidth READ playbackColumnMinWidth CONSTANT)
  Q_PROPERTY(qreal playbackColumnWeight READ playbackColumnWeight CONSTANT)
  Q_PROPERTY(qreal playbackRuzazidWeight READ playbackRuzazidWeight CONSTANT)
  Q_PROPERTY(qreal playbackFillerWeight READ playbackFillerWeight CONSTANT)
  Q_PROPERTY(qreal playbackUtilityWeight READ playbackUtilityWeight CONSTANT)
  Q_PROPERTY(qreal playbackPanelCollapsedHeight READ playbackPanelCollapsedHeight CONSTANT)
  Q_PROPERTY(qreal playbackRuzazidMinHeight READ playbackRuzazidMinHeight CONSTANT)
  Q_PROPERTY(qreal playbackFillerMinHeight READ playbackFillerMinHeight CONSTANT)
  Q_PROPERTY(qreal playbackUtilityMinHeight READ playbackUtilityMinHeight CONSTANT)
  Q_PROPERTY(qreal compactUtilitySwitcherWidth READ compactUtilitySwitcherWidth CONSTANT)
  Q_PROPERTY(qreal fillerPanelTopPadding READ fillerPanelTopPadding CONSTANT)
  Q_PROPERTY(qreal fillerPanelBottomPadding READ fillerPanelBottomPadding CONSTANT)
  Q_PROPERTY(qreal fillerMiniDeckSpacing READ fillerMiniDeckSpacing CONSTANT)
  Q_PROPERTY(qreal fillerTransportHeight READ fillerTransportHeight CONSTANT)
  Q_PROPERTY(qreal fillerTransportLaneGap READ fillerTransportLaneGap CONSTANT)
  Q_PROPERTY(qreal fillerDeckCardHorizontalPadding READ fillerDeckCardHorizontalPadding CONSTANT)
  Q_PROPERTY(qreal fillerDeckCardVerticalPadding READ fillerDeckCardVerticalPadding CONSTANT)
  Q_PROPERTY(qreal fillerDeckProgressHeight READ fillerDeckProgressHeight CONSTANT)
  Q_PROPERTY(qreal fillerDeckMeterHeight READ fillerDeckMeterHeight CONSTANT)
  Q_PROPERTY(qreal fillerRailCollapsedWidth READ fillerRailCollapsedWidth CONSTANT)
  Q_PROPERTY(qreal fillerRailExpandedWidth READ fillerRailExpandedWidth CONSTANT)
  Q_PROPERTY(qreal fillerRailPlaylistWidth READ fillerRailPlaylistWidth CONSTANT)
  Q_PROPERTY(qreal fillerDialogMinWidth READ fillerDialogMinWidth CONSTANT)
  Q_PROPERTY(qreal fillerDialogMinHeight READ fillerDialogMinHeight CONSTANT)
  Q_PROPERTY(qreal fillerDialogRailCollapsedWidth READ fillerDialogRailCollapsedWidth CONSTANT)
  Q_PROPERTY(qreal fillerDialogRailExpandedWidth READ fillerDialogRailExpandedWidth CONSTANT)
  Q_PROPERTY(qreal fillerDialogRailPadding READ fillerDialogRailPadding CONSTANT)
  Q_PROPERTY(qreal fillerDialogDeckSpacing READ fillerDialogDeckSpacing CONSTANT)
  Q_PROPERTY(qreal fillerDialogDeckCardSpacing READ fillerDialogDeckCardSpacing CONSTANT)
  Q_PROPERTY(qreal fillerDialogDeckProgressHeight READ fillerDialogDeckProgressHeight CONSTANT)
  Q_PROPERTY(qreal fillerDialogPlaylistMinHeight READ fillerDialogPlaylistMinHeight CONSTANT)
  Q_PROPERTY(qreal soundboardTileMinWidth READ soundboardTileMinWidth CONSTANT)
  Q_PROPERTY(qreal soundboardTileMaxWidth READ soundboardTileMaxWidth CONSTANT)
  Q_PROPERTY(qreal soundboardTileMinHeight READ soundboardTileMinHeight CONSTANT)
  Q_PROPERTY(qreal soundboardTileIconHeight READ soundboardTileIconHeight CONSTANT)
  Q_PROPERTY(qreal operatorMediaFrameCornerRadius READ operatorMediaFrameCornerRadius CONSTANT)
  Q_PROPERTY(qreal equalizerCompactHeightThreshold READ equalizerCompactHeightThreshold CONSTANT)
  Q_PROPERTY(qreal equalizerMeterSpacing READ equalizerMeterSpacing CONSTANT)
  Q_PROPERTY(qreal equalizerMeterVerticalSpacing READ equalizerMeterVerticalSpacing CONSTANT)
  Q_PROPERTY(qreal equalizerControlSpacing READ equalizerControlSpacing CONSTANT)
  Q_PROPERTY(qreal equalizerCompactControlSpacing READ equalizerCompactControlSpacing CONSTANT)
  Q_PROPERTY(qreal equalizerHeaderMinimumHeight READ equalizerHeaderMinimumHeight CONSTANT)
  Q_PROPERTY(qreal equalizerCompactHeaderMinimumHeight READ equalizerCompactHeaderMinimumHeight CONSTANT)
  Q_PROPERTY(qreal equalizerControlsMinimumHeight READ equalizerControlsMinimumHeight CONSTANT)
  Q_PROPERTY(qreal equalizerCompactControlsMinimumHeight READ equalizerCompactControlsMinimumHeight CONSTANT)
  Q_PROPERTY(qreal equalizerHeatmapPadding READ equalizerHeatmapPadding CONSTANT)
  Q_PROPERTY(qreal equalizerHeatmapSpacing READ equalizerHeatmapSpacing CONSTANT)
  Q_PROPERTY(qreal equalizerHeatmapCellAspectRatio READ equalizerHeatmapCellAspectRatio CONSTANT)
  Q_PROPERTY(int equalizerHeatmapRows READ equalizerHeatmapRows CONSTANT)
  Q_PROPERTY(qreal equalizerInactiveHeatmapOpacity READ equalizerInactiveHeatmapOpacity CONSTANT)
  Q_PROPERTY(qreal equalizerActiveHeatmapOpacity READ equalizerActiveHeatmapOpacity CONSTANT)

 public:
  // A parent, when given, owns the model and deletes it.
  explicit ZarnQtQuickLayoutModel(QObject* parent = nullptr) : QObject(parent) {}

  // Fills the available area with a 20-pixel margin, lowering the minimum size on a small screen.
  Q_INVOKABLE void fitDialogToScreen(QObject* object) const;
  // Covers the work area exactly, unless fullscreen, minimised or already there.
  Q_INVOKABLE void fitOperatorStartupWindow(QObject* object) const;
  // The screen's full geometry; null for anything but a window on a screen.
  Q_INVOKABLE QRect operatorFullscreenBounds(QObject* object) const;
  // Keeps a windowed audience window inside the available area, shrinking it first when larger.
  Q_INVOKABLE void constrainAudienceWindow(QObject* object) const;

  // A factor, not a length. Applied to the smallest operator window, 1180x720, it gives
  // 967.6x590.4, which still clears the 960x560 dialog minimum below. A lower factor or a higher
  // minimum can upset that.
  qreal standardDialogWindowScale() const { return 0.82; }
  // The same 960x560 appears again as fillerDialogMinWidth and fillerDialogMinHeight. The values
  // are separate constants, so changing one pair leaves the other as it was.
  int standardDialogMinWidth() const { return 960; }
  int standardDialogMinHeight() const { return 560; }
  // Text sizes are in points, unlike the pixel sizes of the windows. The minimum below must not
  // rise above this default.
  qreal higMacDefaultTextPointSize() const { return 13.0; }
  qreal higMacMinimumTextPointSize() const { return 10.0; }
  // As with the text, the default of 28 has to stay at or above the minimum of 20.
  qreal higMacDefaultControlSize() const { return 28.0; }
  qreal higMacMinimumControlSize() const { return 20.0; }
  // The three text widths count in em and so grow with the font. At 13 points, 44 em is 572
  // points, 52 em is 676 and 64 em is 832. They need multiplying by the font size before use as a
  // length.
  qreal higFocusedTaskDialogTextEmWidth() const { return 44.0; }
  qreal higComfortableDialogTextEmWidth() const { return 52.0; }
  qreal higDataDialogTextEmWidth() const { return 64.0; }
  // The minimum widths of the singer, queue and playback columns add up to 230 + 200 + 620 = 1050,
  // which leaves 130 of this width for padding, dividers and a wider singer column. Raising a
  // column minimum uses up that reserve.
  int operatorMinWidth() const { return 1180; }
  int operatorMinHeight() const { return 720; }
  // The default size lies 100 above the operator minimum in both directions.
  // fitOperatorStartupWindow doesn't use it: that operation takes its size from the screen.
  int defaultWidth() const { return 1280; }
  int defaultHeight() const { return 820; }
  // constrainAudienceWindow reads this and the height below for the window's minimum size, but
  // bounds them to the screen first. They are therefore wishes that a very small screen can
  // undercut.
  int audienceWindowMinWidth() const { return 320; }
  int audienceWindowMinHeight() const { return 180; }
  // The fallback size must not be below the audience minimum of 320x180; 900x600 leaves ample
  // room.
  int audienceWindowedFallbackWidth() const { return 900; }
  int audienceWindowedFallbackHeight() const { return 600; }
  qreal grid() const { return 8.0; }
  qreal columnPadding() const { return 10.0; }
  qreal compactPadding() const { return 6.0; }
  qreal topTransportGapBefore() const { return 6.0; }
  // The card with its gap before takes 6 + 58 = 64. Adding the menu bar at 26, the workspace gap
  // at 3 and the status strip at 37 makes 130, so stacking them all in a window 720 high would
  // leave 590.
  qreal topTransportCardHeight() const { return 58.0; }
  qreal nativeMenuBarHeight() const { return 26.0; }
  qreal workspaceGapBefore() const { return 3.0; }
  qreal workspaceDividerThickness() const { return 2.0; }
  qreal bottomStatusStripHeight() const { return 37.0; }
  qreal remoteFooterMinimumHeight() const { return 44.0; }
  // With this padding above and below, the title, song and up-next heights come to 48 + 96 + 72 +
  // 72 + 48 = 336. They fit in full only in a window at least that high, such as the 600 of the
  // fallback size, and not at the minimum of 180.
  qreal audienceContentPadding() const { return 48.0; }
  qreal audienceTitleHeight() const { return 96.0; }
  qreal audienceSongHeight() const { return 72.0; }
  qreal audienceUpNextHeight() const { return 72.0; }
  qreal audienceUpNextHorizontalPadding() const { return 32.0; }
  // The three singer widths must stay in the order minimum, default, maximum, here 230, 280 and
  // 360, or a clamp between the outer two would reject the default.
  qreal singerColumnMinWidth() const { return 230.0; }
  qreal singerColumnDefaultWidth() const { return 280.0; }
  qreal singerColumnMaxWidth() const { return 360.0; }
  qreal queueColumnMinWidth() const { return 200.0; }
  // A relative weight, not a width, although it looks like one. Against the playback weight of 550
  // it stands for 250 of 800 parts: sharing 1000 pixels by weight alone gives 312.5 to the queue
  // and 687.5 to playback.
  qreal queueColumnWeight() const { return 250.0; }
  // Sharing by weight alone reaches this minimum once the two columns have about 902 pixels
  // together, since 902 x 550 / 800 is just over 620. Below that, the minimum asks for more than
  // the weight gives.
  qreal playbackColumnMinWidth() const { return 620.0; }
  qreal playbackColumnWeight() const { return 550.0; }
  // The three panel weights are fractions that add up to 1: 0.38 + 0.24 + 0.38. Changing one calls
  // for changing another to keep the sum. They are on a different scale from the column weights of
  // 250 and 550, so the two sets can't be mixed.
  qreal playbackRuzazidWeight() const { return 0.38; }
  qreal playbackFillerWeight() const { return 0.24; }
  qreal playbackUtilityWeight() const { return 0.38; }
  // Lower than each of the three panel minimums below, so collapsing a panel always frees height:
  // at least 100, from the filler panel's 138.
  qreal playbackPanelCollapsedHeight() const { return 38.0; }
  // The three minimum heights sum to 190 + 138 + 150 = 478. By weight alone the filler panel is
  // the first to fall short, below a total of 575, because 575 x 0.24 = 138; this panel follows
  // only below 500.
  qreal playbackRuzazidMinHeight() const { return 190.0; }
  qreal playbackFillerMinHeight() const { return 138.0; }
  qreal playbackUtilityMinHeight() const { return 150.0; }
  qreal compactUtilitySwitcherWidth() const { return 190.0; }
  qreal fillerPanelTopPadding() const { return 8.0; }
  qreal fillerPanelBottomPadding() const { return 8.0; }
  qreal fillerMiniDeckSpacing() const { return 8.0; }
  qreal fillerTransportHeight() const { return 36.0; }
  qreal fillerTransportLaneGap() const { return 8.0; }
  qreal fillerDeckCardHorizontalPadding() const { return 8.0; }
  // Counted above and below, this padding with the progress and meter heights makes 7 + 6 + 28 + 7
  // = 48, before any text or spacing in the card.
  qreal fillerDeckCardVerticalPadding() const { return 7.0; }
  qreal fillerDeckProgressHeight() const { return 6.0; }
  qreal fillerDeckMeterHeight() const { return 28.0; }
  // The rail has to be narrower collapsed than expanded; the step from 34 to 172 takes 138 pixels
  // from whatever lies beside it.
  qreal fillerRailCollapsedWidth() const { return 34.0; }
  qreal fillerRailExpandedWidth() const { return 172.0; }
  // Fits within the expanded rail of 172 with 22 to spare, but not within the collapsed one.
  qreal fillerRailPlaylistWidth() const { return 150.0; }
  qreal fillerDialogMinWidth() const { return 960.0; }
  qreal fillerDialogMinHeight() const { return 560.0; }
  qreal fillerDialogRailCollapsedWidth() const { return 40.0; }
  // At the dialog's minimum width of 960, the expanded rail leaves 720 and the collapsed one 920.
  // With the rail padding of 10 on both sides, 220 of the 240 remain for its content.
  qreal fillerDialogRailExpandedWidth() const { return 240.0; }
  qreal fillerDialogRailPadding() const { return 10.0; }
  qreal fillerDialogDeckSpacing() const { return 12.0; }
  qreal fillerDialogDeckCardSpacing() const { return 6.0; }
  qreal fillerDialogDeckProgressHeight() const { return 6.0; }
  qreal fillerDialogPlaylistMinHeight() const { return 170.0; }
  // The minimum decides how many tiles fit in a row: 620 pixels hold two at 416, while three need
  // 624 even without spacing.
  qreal soundboardTileMinWidth() const { return 208.0; }
  qreal soundboardTileMaxWidth() const { return 300.0; }
  qreal soundboardTileMinHeight() const { return 58.0; }
  // Leaves 36 of the minimum tile height of 58 for the label and padding.
  qreal soundboardTileIconHeight() const { return 22.0; }
  qreal operatorMediaFrameCornerRadius() const { return 10.0; }
  // A height that separates two sets of equalizer values. The compact set has smaller control
  // spacing, header and controls than the normal one, and each compact value must stay the smaller
  // of its pair for the switch to save space.
  qreal equalizerCompactHeightThreshold() const { return 220.0; }
  qreal equalizerMeterSpacing() const { return 2.0; }
  qreal equalizerMeterVerticalSpacing() const { return 5.0; }
  qreal equalizerControlSpacing() const { return 10.0; }
  qreal equalizerCompactControlSpacing() const { return 6.0; }
  qreal equalizerHeaderMinimumHeight() const { return 24.0; }
  qreal equalizerCompactHeaderMinimumHeight() const { return 20.0; }
  // Header and controls need 24 + 52 = 76 at the normal size and 20 + 42 = 62 in the compact set,
  // a saving of 14 before spacing.
  qreal equalizerControlsMinimumHeight() const { return 52.0; }
  qreal equalizerCompactControlsMinimumHeight() const { return 42.0; }
  qreal equalizerHeatmapPadding() const { return 10.0; }
  qreal equalizerHeatmapSpacing() const { return 2.0; }
  qreal equalizerHeatmapCellAspectRatio() const { return 1.1; }
  // A whole count of rows, hence an int. Eight rows have seven gaps of 2, and with padding of 10
  // above and below that makes 34 pixels that no cell can use.
  int equalizerHeatmapRows() const { return 8; }
  // Opacities run from 0 to 1. The inactive value must stay below the active 0.55, or the two
  // states would look alike or swapped.
  qreal equalizerInactiveHeatmapOpacity() const { return 0.32; }
  qreal equalizerActiveHeatmapOpacity() const { return 0.55; }
};

}  // namespace zarn::qtquick
