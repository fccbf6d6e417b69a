import QtQuick
import QtQuick.Window

Window {
    id: mainWindow
    objectName: "mainWindow"
    width: 1280
    height: 800
    visible: true
    title: qsTr("Zarn Ruzazid")
}
