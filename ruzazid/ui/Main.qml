import QtQuick
import QtQuick.Window

// The operator's main window. The shell and the native window layer reach
// it only by these names.
Window {
    id: mainWindow
    objectName: "mainWindow"
    width: 1280
    height: 800
    visible: true
    title: qsTr("Zarn Ruzazid")

    property bool operatorFullscreen: false
    property bool profileLoginVisible: false
    property Item nativeMaximizeButton: null
    property bool nativeMaximizeHovered: false
    property bool contextMenusOpen: false

    // Opens covering the work area, not maximised, so a restore has somewhere to go.
    Component.onCompleted: if (typeof layout !== "undefined") layout.fitOperatorStartupWindow(mainWindow)

    signal quitAccepted()
    signal windowRestoreRequested()

    // No quit protection yet: every request is accepted.
    function requestQuit() { quitAccepted() }
    function bringZarnForward() { raise(); requestActivate() }
    function activateNumberedWindow(index) { if (index === 0) bringZarnForward() }
    function dismissContextMenus() { contextMenusOpen = false }

    PlaybackSurface {
        objectName: "playbackSurface"
        anchors.fill: parent
    }
}
