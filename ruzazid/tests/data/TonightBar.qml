import QtQuick
import QtQuick.Window

// The tonight bar as the main window draws it: one chip per row.
Window {
    width: 1600
    height: 80
    visible: true

    Row {
        Repeater {
            objectName: "tonightBar"
            model: operatorState.tonightBarRows
            delegate: Text {
                text: [modelData.id, modelData.value, modelData.state, modelData.fixLabel,
                       modelData.fixVisible ? "fix" : ""].join("|")
            }
        }
    }
}
