import QtQuick
import Zarn.Lyrics

// The loaded song as the audience sees it: its CD+G picture, or its lyric
// rows with the sung word underlined. Both follow one presentation clock,
// fed by the transport's position reports.
Item {
    id: surface

    readonly property bool hasState: typeof operatorState !== "undefined" && operatorState !== null
    readonly property bool showsGraphics: hasState && operatorState.currentCdgPath !== ""
    property alias clock: presentationClock

    PresentationClock {
        id: presentationClock
    }

    function anchorClock() {
        if (!hasState)
            return
        presentationClock.anchor(operatorState.playbackPositionMilliseconds, operatorState.playbackTempo,
                                 operatorState.playbackStatus === "playing",
                                 operatorState.playbackDurationMilliseconds)
    }

    Connections {
        target: surface.hasState ? operatorState : null
        function onPlaybackProgressChanged() { surface.anchorClock() }
        function onPlaybackControlsChanged() { surface.anchorClock() }
        function onCurrentMediaSourceChanged() {
            presentationClock.reset(operatorState.playbackPositionMilliseconds)
        }
    }

    // One sample a displayed frame while the time runs; paused, the anchor is the time.
    Timer {
        interval: 16
        repeat: true
        running: presentationClock.advancing
        onTriggered: presentationClock.sample()
    }

    Connections {
        target: presentationClock
        function onSourceTimeChanged() {
            if (surface.hasState)
                operatorState.updatePresentationTime(presentationClock.sourceTime)
        }
    }

    Image {
        anchors.fill: parent
        visible: surface.showsGraphics
        source: surface.hasState ? operatorState.cdgFrameDataUrl : ""
        fillMode: Image.PreserveAspectFit
        cache: false
        smooth: false
    }

    Column {
        anchors.centerIn: parent
        width: parent.width
        visible: !surface.showsGraphics
        Repeater {
            model: surface.hasState ? operatorState.lyricPresentation.rows : []
            delegate: CachedLyricText {
                required property var modelData
                width: surface.width
                text: modelData.text
                pixelSize: 42 * (surface.hasState ? operatorState.lyricDisplayScale : 1)
                color: surface.hasState ? operatorState.lyricDisplayColor : "white"
                opacity: modelData.upcoming ? 0.6 : 1.0
                highlightStart: modelData.highlight.start
                highlightEnd: modelData.highlight.end
            }
        }
    }
}
