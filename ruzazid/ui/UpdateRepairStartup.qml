import QtQuick
import QtQuick.Window

// Shown instead of the show while an update repair is pending.
Window {
    id: notice
    property string repairMessage: ""
    title: "Zarn update repair"
    width: 560
    height: 220
    visible: true

    Text {
        anchors.fill: parent
        anchors.margins: 24
        text: notice.repairMessage
        textFormat: Text.PlainText
        wrapMode: Text.WordWrap
        verticalAlignment: Text.AlignVCenter
    }
}
