import QtQuick

// The session vault window's document. The vault service's window (sign-in,
// venues, upload) is not part of this program yet: the document only keeps
// its place and its required property.
Window {
    required property var vault

    title: qsTr("Session Vault")
    width: 640
    height: 480
}
