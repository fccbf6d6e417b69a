import QtQuick
import QtQuick.Window

// Shown while the operator state loads; the entry sets the stage texts.
Window {
    id: splash
    property string appVersion: ""
    property string appReleaseDate: ""
    property string animationMode: "subtle"
    property string stage: "Starting Zarn"
    property real progress: 0.1
    property int finishMilliseconds: animationMode === "off" ? 0 : 180

    function finishSplash() { closing.start() }

    width: 480
    height: 260
    flags: Qt.SplashScreen
    color: "#101418"
    visible: true

    NumberAnimation on opacity { id: closing; running: false; to: 0; duration: splash.finishMilliseconds
        onFinished: splash.visible = false }

    Column {
        anchors.centerIn: parent
        spacing: 12
        Text { text: "Zarn Ruzazid " + splash.appVersion; color: "white"; font.pixelSize: 22; textFormat: Text.PlainText }
        Text { text: splash.stage; color: "#c0c8d0"; textFormat: Text.PlainText }
        Rectangle { width: 360; height: 4; color: "#303840"
            Rectangle { width: parent.width * splash.progress; height: parent.height; color: "#4aa3df" } }
    }
}
