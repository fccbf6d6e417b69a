import QtQuick
import QtQuick.Window

// The three rotation lists as the operator's window draws them: each
// delegate shows its row's texts in one line and reports its creation.
Window {
    width: 1200
    height: 1600
    visible: true

    ListView {
        objectName: "singerList"
        x: 0
        width: 400
        height: parent.height
        model: operatorState.singerRows
        delegate: Text {
            text: [modelData.name, modelData.badge, modelData.queueCount, modelData.songLength].join("|")
            Component.onCompleted: probe.created("singer")
        }
    }
    ListView {
        objectName: "queueList"
        x: 400
        width: 400
        height: parent.height
        model: operatorState.queueRows
        delegate: Text {
            text: [modelData.number, modelData.singer, modelData.title, modelData.artist, modelData.issue].join("|")
            Component.onCompleted: probe.created("queue")
        }
    }
    ListView {
        objectName: "selectedList"
        x: 800
        width: 400
        height: parent.height
        model: operatorState.selectedSingerQueueRows
        delegate: Text {
            text: [modelData.number, modelData.title, modelData.playing, modelData.queueIndex].join("|")
            Component.onCompleted: probe.created("selected")
        }
    }
}
